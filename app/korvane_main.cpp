// Korvane: configuration suite for the keyboards, mice, mouse pads and headset of the family.
// The program reads no command line; KORVANE_HID, KORVANE_UI and KORVANE_DEBUG choose backends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/hid/Hid.h"
#include "platform/shell/FileDialog.h"
#include "platform/ui/SdlBackend.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"
#include "platform/ui/UIWindow.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "sim/fromtables/SimFromTables.h"

int main() {
    core::DebugPrintf(L"install folder: %s\n", core::InstallDir().string());
    core::DebugPrintf(L"user data folder: %s\n", core::UserDataDir().string());

    // Simulated devices: those of KORVANE_SIM_DEVICES, or one of each kind from the device tables.
    sim::RegisterCommandDeviceFactories();
    std::shared_ptr<sim::SimBus> bus = sim::InstallFromEnvironment();
    if (bus && bus->Devices().empty()) {
        std::string error;
        simtables::PlugDefaultDevices(*bus, &error);
        if (!error.empty()) {
            std::fprintf(stderr, "Korvane: simulated devices: %s\n", error.c_str());
        }
    }

    std::string why;
    if (!DuiLib::InstallDefaultWindowBackend(&why)) {
        std::fprintf(stderr, "Korvane: %s\n", why.c_str());
        return 1;
    }
    // A file chooser disables its owner window through the toolkit while it is open.
    shell::SetOwnerWindowCalls({&DuiLib::IsWindowEnabled, &DuiLib::EnableWindow});

    // The program's own fonts, for this process only; a missing folder is no error.
    const int fonts =
        DuiLib::CPaintManagerUI::AddFontFolder(core::FromPath(core::InstallDir() / "Font"));
    core::DebugPrintf(L"fonts added: %d\n", fonts);

    std::vector<hid::InterfaceInfo> interfaces;
    hid::Enumerate(interfaces);
    std::fprintf(stderr, "Korvane: %zu HID interfaces found; the main window is not built yet.\n",
                 interfaces.size());
    DuiLib::CRenderEngine::RemoveAddedFonts();
    return 0;
}
