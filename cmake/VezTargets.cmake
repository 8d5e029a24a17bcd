# Project-wide compile settings and the per-folder library helper.
add_library(vez_options INTERFACE)
target_compile_options(vez_options INTERFACE -Wall -Wextra)
target_include_directories(vez_options INTERFACE
  ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/platform ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(vez_options INTERFACE vez::wxgui vez::cfitsio Threads::Threads)

# vez_library(name folder): a static library of every .cpp directly in the
# folder and its subfolders, except main/ (the program's entry point) and files
# ending in _opencv.cpp (kept out so only the OpenCV camera links videoio).
function(vez_library name folder)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER _srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${folder}/main/")
  set(_opencv ${_srcs})
  list(FILTER _srcs EXCLUDE REGEX "_opencv\\.cpp$")
  list(FILTER _opencv INCLUDE REGEX "_opencv\\.cpp$")
  if(NOT _srcs)
    set(_srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${_srcs})
  target_link_libraries(${name} PUBLIC vez_options)
  if(_opencv)
    add_library(${name}_opencv STATIC ${_opencv})
    target_link_libraries(${name}_opencv PUBLIC vez_options vez::opencv_videoio)
  endif()
endfunction()
