// simframe: writes one simulated guide-camera frame as a FITS file.
#include <cstdio>
#include <vector>
#include <wx/init.h>

#include "cameras/simframe.h"

int main(int argc, char** argv) {
    wxInitializer wx(argc, argv);
    if (!wx.IsOk()) {
        fprintf(stderr, "simframe: toolkit initialisation failed\n");
        return 1;
    }
    // Arguments are taken as UTF-8, without argv[0], the program's name.
    std::vector<wxString> args;
    for (int i = 1; i < argc; i++) args.push_back(wxString::FromUTF8(argv[i]));
    wxString errors;
    const int rc = RunSimFrame(args, &errors);
    // Messages go to stderr whatever the return code, and RunSimFrame's code becomes the exit
    // status.
    if (!errors.empty()) fputs(errors.utf8_str(), stderr);
    return rc;
}
