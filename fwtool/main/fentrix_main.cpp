// Fentrix: the firmware update tool for one keyboard model. It writes the image it carries into
// the keyboard named by its parameter block and reports progress to a local listener.
//
// The update dialog is not built yet: this runner drives the same updater from the console (see
// fwtool/UpdateRun.h for the exit codes).
#include <cstdio>
#include <string>

#include "fwtool/FwResources.h"
#include "fwtool/ProgressReporter.h"
#include "fwtool/UpdateRun.h"

namespace {

fentrix::ProgressReporter& Reporter() {
    static fentrix::ProgressReporter reporter;
    return reporter;
}

}  // namespace

int main() {
    using namespace fentrix;
    UpdateParamBlock params;
    FirmwareImageBuffer image;
    std::string error;
    if (!params.Load(EmbeddedParamResource(), &error) ||
        !image.Load(EmbeddedImageResource(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitResource;
    }
    std::fprintf(
        stderr,
        "Fentrix: the update dialog is not built yet; running the update from the console.\n");
    return RunUpdate(params, image, Reporter(), UpdaterOptions{}, RunIo{});
}
