// Fentrix: the firmware update tool for one keyboard model. It writes the image it carries into
// the keyboard named by its parameter block, shows its progress in a small dialog and reports it
// to a local listener. It reads no command line. The environment chooses the backends as for the
// suite: KORVANE_HID=sim runs on simulated devices (those of KORVANE_SIM_DEVICES, or without that
// file one keyboard with the ids of the parameter block), KORVANE_UI=headless runs without a window
// (only a silent tool can: a visible one says so and ends), and KORVANE_DEBUG turns the debug
// output on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fwtool/FentrixDlg.h"
#include "fwtool/FwResources.h"
#include "fwtool/ProgressReporter.h"
#include "platform/ui/SdlBackend.h"
#include "sim/SimBus.h"
#include "sim/SimUpdateKeyboard.h"

namespace {

fentrix::ProgressReporter& Reporter() {
    static fentrix::ProgressReporter reporter;
    return reporter;
}

// A 16-bit id written as hex text; false when the text is not one.
bool ParseId(const std::string& text, std::uint16_t* id) {
    if (text.empty() || text.size() > 4) {
        return false;
    }
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (end == nullptr || *end != '\0') {
        return false;
    }
    *id = static_cast<std::uint16_t>(v);
    return true;
}

// With KORVANE_HID=sim and no devices file: the keyboard the parameter block names, so the tool
// has something to update. A devices file says what is plugged, for the tool as for the suite:
// one that lists no keyboard of the tool's model (or cannot be read) leaves it without one.
std::shared_ptr<sim::SimUpdateKeyboard> PlugSimulatedKeyboard(
    const std::shared_ptr<sim::SimBus>& bus) {
    const char* devicesFile = std::getenv("KORVANE_SIM_DEVICES");
    if (!bus || (devicesFile != nullptr && *devicesFile != '\0')) {
        return nullptr;
    }
    fentrix::UpdateParamBlock params;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    if (!params.Load(fentrix::EmbeddedParamResource(), nullptr) ||
        !ParseId(params.VendorId(), &vid) || !ParseId(params.ProductId(), &pid)) {
        std::fprintf(stderr, "Fentrix: the parameter block names no keyboard to simulate\n");
        return nullptr;
    }
    auto keyboard = sim::SimUpdateKeyboard::Create(vid, pid);
    if (!keyboard->PlugInto(bus)) {
        return nullptr;
    }
    return keyboard;
}

}  // namespace

int main() {
    std::string devicesProblem;
    std::shared_ptr<sim::SimBus> bus = sim::InstallFromEnvironment(&devicesProblem);
    if (!devicesProblem.empty()) {
        std::fprintf(stderr, "Fentrix: simulated devices: %s\n", devicesProblem.c_str());
    }
    std::shared_ptr<sim::SimUpdateKeyboard> keyboard = PlugSimulatedKeyboard(bus);

    std::string why;
    if (!DuiLib::InstallDefaultWindowBackend(&why)) {
        std::fprintf(stderr, "Fentrix: %s\n", why.c_str());
        return 1;
    }
    if (std::strcmp(DuiLib::GetWindowBackend()->Name(), "headless") == 0) {
        // Without a window nobody can click Update, nor the box of a refused resource: only a
        // silent tool, which updates by itself, has anything to do.
        fentrix::UpdateParamBlock params;
        fentrix::FirmwareImageBuffer image;
        std::string error;
        if (!params.Load(fentrix::EmbeddedParamResource(), &error) ||
            !image.Load(fentrix::EmbeddedImageResource(), &error)) {
            std::fprintf(stderr, "Fentrix: %s\n", error.c_str());
            return fentrix::kExitResource;
        }
        if (!params.Silent()) {
            std::fprintf(stderr,
                         "Fentrix: KORVANE_UI=headless shows no window, and this tool updates only "
                         "when its Update button is clicked\n");
            return 1;
        }
    }
    int exitCode = 0;
    {
        // A build without real firmware carries a made-up image: it is written to simulated
        // keyboards only, never to a real one.
        fentrix::UpdaterOptions options;
        options.simulatedOnly = !fentrix::EmbeddedFirmwareIsReal();
        fentrix::CFentrixDlg dialog(fentrix::EmbeddedParamResource(),
                                    fentrix::EmbeddedImageResource(), Reporter(), options);
        if (!dialog.CreateDlg()) {
            std::fprintf(stderr, "Fentrix: the update window could not be created\n");
            return 1;
        }
        // The session (or a plain SIGTERM, which SDL turns into a quit) asks the tool to end:
        // the dialog closes as from its own controls, which stops the update cleanly.
        auto* sdlLoop = dynamic_cast<DuiLib::sdl::SdlLoopBackend*>(
            DuiLib::GetWindowBackend()->GetLoopBackend());
        if (sdlLoop != nullptr) {
            sdlLoop->onQuit = [&dialog] {
                if (dialog.GetHWND() != nullptr) {
                    dialog.Close(DuiLib::IDCANCEL);
                }
            };
        }
        dialog.DoModal();
        if (sdlLoop != nullptr) {
            sdlLoop->onQuit = nullptr;
        }
        exitCode = dialog.ExitCode();
        if (exitCode == fentrix::kExitNotSimulated) {
            std::fprintf(stderr, "Fentrix: %s\n", fentrix::kNotSimulatedText);
        }
    }
    DuiLib::CPaintManagerUI::Term();
    if (bus) {
        bus->UnplugAll();
    }
    return exitCode;
}
