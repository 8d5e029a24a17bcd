// The program's entry point; everything else lives in the libraries.
#include "app/vez.h"

wxIMPLEMENT_APP(VezApp);
