// The program's entry point; everything else lives in the libraries.
#include "app/vez.h"
#include "cameras/cam_opencv.h"

// Only the program links the OpenCV camera's library.
[[maybe_unused]] static const OpenCVCameraMaker s_previousOpenCVMaker = RegisterOpenCVCameraMaker(&MakeOpenCVCamera);

wxIMPLEMENT_APP(VezApp);
