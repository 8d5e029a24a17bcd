# Third-party libraries as found on Debian 12.
function(_vez_wx_target name)
  add_library(${name} INTERFACE)
  target_include_directories(${name} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${name} INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(${name} INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(${name} INTERFACE ${wxWidgets_LIBRARIES})
endfunction()

find_package(wxWidgets 3.2 REQUIRED COMPONENTS aui html adv core net xml base)
_vez_wx_target(vez_wxgui)
add_library(vez::wxgui ALIAS vez_wxgui)

find_package(Threads REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(CFITSIO REQUIRED IMPORTED_TARGET cfitsio>=4)
add_library(vez::cfitsio ALIAS PkgConfig::CFITSIO)

# OpenCV: core and imgproc for benchmarks and tests, videoio only for the
# OpenCV camera (it costs a lot at every process start).
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(m core imgproc videoio)
  find_library(OPENCV_${m}_LIBRARY opencv_${m} REQUIRED)
endforeach()
add_library(vez_opencv_imgproc INTERFACE)
target_include_directories(vez_opencv_imgproc SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(vez_opencv_imgproc INTERFACE ${OPENCV_imgproc_LIBRARY} ${OPENCV_core_LIBRARY})
add_library(vez::opencv_imgproc ALIAS vez_opencv_imgproc)
add_library(vez_opencv_videoio INTERFACE)
target_link_libraries(vez_opencv_videoio INTERFACE ${OPENCV_videoio_LIBRARY} vez_opencv_imgproc)
add_library(vez::opencv_videoio ALIAS vez_opencv_videoio)

find_package(GTest 1.12 CONFIG REQUIRED)
if(VEZ_BUILD_BENCH)
  find_package(benchmark 1.7 CONFIG REQUIRED)
endif()
