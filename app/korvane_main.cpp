// Korvane: configuration suite for the keyboards, mice, mouse pads and headset of the family.
// The program reads no command line; KORVANE_HID, KORVANE_UI and KORVANE_DEBUG choose backends.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mainwnd/Startup.h"
#include "platform/core/Debug.h"
#include "sim/SimBus.h"
#include "sim/SimMemoryFile.h"
#include "sim/fromtables/SimFromTables.h"

int main() {
    // SIGINT and SIGTERM are read from a signalfd by the start-up; they are blocked before any
    // thread starts, so every thread inherits the mask and none dies of them.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    // Simulated devices (KORVANE_HID=sim): those of KORVANE_SIM_DEVICES, or without that file one
    // of each kind from the device tables; either way devices of the tables' models. A file that
    // lists no device plugs none: that is how the screen without a device is tried. Like real
    // devices they keep their memory between runs: the file's in the state files it names, the
    // others in the user's state folder.
    simtables::RegisterModelDeviceFactories();
    std::string devicesProblem;
    std::shared_ptr<sim::SimBus> bus = sim::InstallFromEnvironment(&devicesProblem);
    if (!devicesProblem.empty()) {
        // Without this line the window would only say that no device is connected.
        std::fprintf(stderr, "Korvane: simulated devices: %s\n", devicesProblem.c_str());
    }
    const char* devicesFile = std::getenv("KORVANE_SIM_DEVICES");
    const bool fileNamed = devicesFile != nullptr && *devicesFile != '\0';
    if (bus && !fileNamed) {
        std::string error;
        const std::filesystem::path memory = sim::DefaultMemoryFolder();
        if (memory.empty()) {
            core::OutputDebugString(std::string_view(
                "simulated devices: neither XDG_STATE_HOME nor a home folder gives them a place; "
                "they keep nothing between runs\n"));
        }
        simtables::PlugDefaultDevices(*bus, &error, memory);
        if (!error.empty()) {
            std::fprintf(stderr, "Korvane: simulated devices: %s\n", error.c_str());
        }
    }
    return mainwnd::RunProgram();
}
