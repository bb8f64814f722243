// bench-deps: mainwnd sim sim_from_tables
// Run by hand (not in CI): the real program on the simulated bus while keyboards are plugged and
// unplugged without a pause, and what it keeps meanwhile. The program runs in this process (its
// start-up, window and loop as `korvane` runs them, headless unless BENCH_STORM_WINDOW is set
// and a display is there); a thread of the benchmark plugs every keyboard, waits, unplugs them
// all, waits, and so on. After a warm-up it reads the resident memory, the heap in use and the
// number of threads of the process, prints them once a minute, and at the end beside the goal:
// the resident memory within 2 MB of where it stood after the warm-up.
//
//   bench_plug_storm [minutes, default 10] [keyboards, default 16] [warm-up seconds, default 60]
//
// BENCH_STORM_PLUGGED_MS and BENCH_STORM_UNPLUGGED_MS set how long the keyboards stay plugged and
// unplugged in each cycle (defaults 2000 and 500).
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mainwnd/Startup.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/fromtables/SimFromTables.h"
#include "tables/DeviceTables.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Sample {
    double rssMb = 0;
    double heapMb = 0;
    long threads = 0;
};

long StatusField(const std::string& text, const char* name) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name, 0) == 0) {
            return std::atol(line.c_str() + std::string(name).size());
        }
    }
    return 0;
}

Sample Take() {
    std::ifstream in("/proc/self/status");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string status = ss.str();
    Sample s;
    s.rssMb = static_cast<double>(StatusField(status, "VmRSS:")) / 1024.0;
    s.threads = StatusField(status, "Threads:");
    const struct mallinfo2 mi = mallinfo2();
    s.heapMb = static_cast<double>(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
    return s;
}

int EnvMs(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

void Print(const char* what, double minutes, const Sample& s, long cycles) {
    std::printf(
        "%-10s %6.1f min  resident %7.2f MB  heap in use %7.2f MB  threads %3ld  cycles %ld\n",
        what, minutes, s.rssMb, s.heapMb, s.threads, cycles);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int keyboards = argc > 2 ? std::max(1, std::atoi(argv[2])) : 16;
    const int warmUpSeconds = argc > 3 ? std::max(0, std::atoi(argv[3])) : 60;
    const int pluggedMs = EnvMs("BENCH_STORM_PLUGGED_MS", 2000);
    const int unpluggedMs = EnvMs("BENCH_STORM_UNPLUGGED_MS", 500);

    // As the program's own main: the end signals are read by the start-up from a signalfd.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    char tmpl[] = "/tmp/bench_plug_storm.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        return 1;
    }
    const fs::path root = tmpl;
    for (const char* sub : {"data", "config", "runtime"}) {
        fs::create_directories(root / sub);
    }
    fs::permissions(root / "runtime", fs::perms::owner_all);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    setenv("KORVANE_HID", "sim", 1);
    unsetenv("KORVANE_SIM_DEVICES");
    if (std::getenv("BENCH_STORM_WINDOW") == nullptr) {
        setenv("KORVANE_UI", "headless", 1);
    }

    simtables::RegisterModelDeviceFactories();
    std::shared_ptr<sim::SimBus> bus = sim::InstallFromEnvironment();
    if (!bus) {
        std::fprintf(stderr, "no simulated bus\n");
        return 1;
    }
    // The keyboard models, each a wired keyboard of its own on a port of its own.
    std::vector<std::shared_ptr<sim::SimDevice>> devices;
    for (int row = 0; row < g_DeviceModelTableCount && static_cast<int>(devices.size()) < keyboards;
         ++row) {
        if (g_DeviceModelTable[row].DeviceIndex != 0) {
            continue;
        }
        simtables::SimModel model = simtables::MakeModel(row);
        if (model.wired) {
            devices.push_back(model.wired);
        }
    }
    std::printf(
        "%zu keyboards, plugged %d ms and unplugged %d ms a cycle, %d s warm-up, %.1f min"
        " measured; user folders in %s\n",
        devices.size(), pluggedMs, unpluggedMs, warmUpSeconds, minutes, root.c_str());
    std::fflush(stdout);

    std::atomic<bool> quit{false};
    std::thread storm([&] {
        auto pause = [&](int ms) {
            const auto until = Clock::now() + std::chrono::milliseconds(ms);
            while (!quit && Clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        };
        pause(1500);  // the window is up and its watch runs
        long cycles = 0;
        const auto start = Clock::now();
        const auto warmEnd = start + std::chrono::seconds(warmUpSeconds);
        const auto end = warmEnd + std::chrono::milliseconds(static_cast<long>(minutes * 60000));
        bool warm = false;
        Sample first;
        auto nextLine = warmEnd;
        long cyclesAtWarm = 0;
        while (!quit && Clock::now() < end) {
            for (std::size_t i = 0; i < devices.size(); ++i) {
                bus->Plug(devices[i], static_cast<int>(i) + 1);
            }
            pause(pluggedMs);
            for (const auto& d : devices) {
                bus->Unplug(d);
            }
            pause(unpluggedMs);
            ++cycles;
            const auto now = Clock::now();
            if (!warm && now >= warmEnd) {
                warm = true;
                first = Take();
                cyclesAtWarm = cycles;
                Print("start", 0, first, 0);
                nextLine = now + std::chrono::minutes(1);
            } else if (warm && now >= nextLine) {
                Print("", std::chrono::duration<double>(now - warmEnd).count() / 60.0, Take(),
                      cycles - cyclesAtWarm);
                nextLine += std::chrono::minutes(1);
            }
        }
        // The last reading, like the first, at the end of an unplugged pause.
        const Sample last = Take();
        const double elapsed = std::chrono::duration<double>(Clock::now() - warmEnd).count();
        Print("end", elapsed / 60.0, last, cycles - cyclesAtWarm);
        const double grew = last.rssMb - first.rssMb;
        std::printf(
            "plug and unplug of %ld keyboards: %ld; resident memory grew %.2f MB (%.2f MB a"
            " minute, %.2f KB per plug and unplug), heap in use %.2f MB, threads %ld ->"
            " %ld\n",
            static_cast<long>(devices.size()),
            (cycles - cyclesAtWarm) * static_cast<long>(devices.size()), grew,
            elapsed > 0 ? grew * 60.0 / elapsed : 0.0,
            cycles > cyclesAtWarm ? grew * 1024.0 /
                                        static_cast<double>((cycles - cyclesAtWarm) *
                                                            static_cast<long>(devices.size()))
                                  : 0.0,
            last.heapMb - first.heapMb, first.threads, last.threads);
        std::printf("goal: within 2 MB of the start: %s\n", grew <= 2.0 ? "met" : "NOT met");
        std::fflush(stdout);
        if (std::getenv("BENCH_STORM_QUICK_EXIT") != nullptr) {
            // For a heap profiler: what is still held now is reported as never freed.
            std::fflush(nullptr);
            _exit(0);
        }
        kill(getpid(), SIGTERM);
    });
    const int rc = mainwnd::RunProgram();
    quit = true;
    storm.join();
    for (const auto& d : devices) {
        bus->Unplug(d);
    }
    return rc;
}
