// bench-deps: osConfLibPipeWire plat_audio
// What the headset's effects cost while the audio server is away: over a span with no server (a
// stand-in socket where the server's would be takes and drops every try, so each try is
// counted), the tries of the reconnection and the CPU time of the whole process, beside the floor:
// the same span with the effects stopped. The reconnection waits 0.1 s, then twice as long each
// time up to 2 s: a span of 20 s holds about 14 tries, and the CPU time stays near the floor.
//
// build/bench/bench_audio_server_away [seconds]
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/audio/AudioEffects.h"

extern "C" audio::AudioEffects* KorvaneAudioEffects();

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Span {
    int tries = 0;
    double cpu = 0;
};

// Takes and drops the connections that come within the span.
Span Measure(int listener, double seconds) {
    const double cpu = CpuSeconds();
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    Span span;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) == 1) {
            const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                close(connection);
                ++span.tries;
            }
        }
    }
    span.cpu = CpuSeconds() - cpu;
    return span;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
        return 2;
    }
    char pattern[] = "/tmp/korvane-away-XXXXXX";
    if (!mkdtemp(pattern)) {
        return 1;
    }
    const std::string folder = pattern;
    setenv("PIPEWIRE_RUNTIME_DIR", folder.c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    const std::string path = folder + "/pipewire-0";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0) {
        std::fprintf(stderr, "no stand-in socket at %s\n", path.c_str());
        return 1;
    }

    audio::AudioEffects* effects = KorvaneAudioEffects();
    const Span floor = Measure(listener, seconds);
    effects->Start();
    const Span away = Measure(listener, seconds);
    effects->Stop();

    std::printf("server away for %.1f s\n", seconds);
    std::printf("  effects stopped (floor): %3d tries, CPU %7.1f ms (%.2f%% of a core)\n",
                floor.tries, floor.cpu * 1000, floor.cpu / seconds * 100);
    std::printf("  effects started:         %3d tries, CPU %7.1f ms (%.2f%% of a core)\n",
                away.tries, away.cpu * 1000, away.cpu / seconds * 100);
    close(listener);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
