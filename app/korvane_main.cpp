// Korvane: configuration suite for the keyboards, mice, mouse pads and headset of the family.
// The program reads no command line; KORVANE_HID, KORVANE_UI and KORVANE_DEBUG choose backends.
#include <cstdio>

#include "platform/core/Debug.h"
#include "platform/core/Paths.h"

int main() {
    core::DebugPrintf(L"install folder: %s\n", core::InstallDir().string());
    core::DebugPrintf(L"user data folder: %s\n", core::UserDataDir().string());
    std::fprintf(stderr, "Korvane: the platform layers are set up, but the main window is not built yet.\n");
    return 0;
}
