// Fentrix: the firmware update tool for one keyboard model. It writes the image it carries into
// the keyboard named by its parameter block, shows its progress in a small dialog and reports it
// to a local listener. It reads no command line; KORVANE_UI and KORVANE_DEBUG choose the window
// backend and the debug output.
#include <cstdio>
#include <string>

#include "fwtool/FentrixDlg.h"
#include "fwtool/FwResources.h"
#include "fwtool/ProgressReporter.h"
#include "platform/ui/SdlBackend.h"

namespace {

fentrix::ProgressReporter& Reporter() {
    static fentrix::ProgressReporter reporter;
    return reporter;
}

}  // namespace

int main() {
    std::string why;
    if (!DuiLib::InstallDefaultWindowBackend(&why)) {
        std::fprintf(stderr, "Fentrix: %s\n", why.c_str());
        return 1;
    }
    int exitCode = 0;
    {
        fentrix::CFentrixDlg dialog(fentrix::EmbeddedParamResource(),
                                    fentrix::EmbeddedImageResource(), Reporter());
        if (!dialog.CreateDlg()) {
            std::fprintf(stderr, "Fentrix: the update window could not be created\n");
            return 1;
        }
        dialog.DoModal();
        exitCode = dialog.ExitCode();
    }
    DuiLib::CPaintManagerUI::Term();
    return exitCode;
}
