// The real program with a mouse behind a receiver that answers every command 4.5 s late, just
// inside its 5 s time-out. Once the mouse is connected, its entry keeps asking the receiver for
// the link; while such a question waits for its answer, the window still answers: a ping sent to
// it (_NET_WM_PING, which the window answers from its event loop) comes back before the
// receiver's answer does. The order of the two is what counts, not a time. The mouse stays linked
// all along, as the watch's answers say.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestEnv.h"
// Last: they bring the X headers.
#include "tests/support/OnScreen.h"
#include "tests/support/ProgramOnScreen.h"
#include "tests/support/XScreen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using onscreen::ProgramPath;
using onscreen::RunningProgram;

constexpr int kLatencyMs = 4500;
// Link questions of the watch asked while the test could still ping before their answer.
constexpr int kRounds = 3;

// One exchange of the device link in the program's diagnostics: its opcode and whether its
// answer was logged.
struct Exchange {
    int opcode = -1;
    bool answered = false;
};

// The exchanges in the order the log shows them. Only one device talks, one exchange at a time,
// so each answer heading belongs to the request logged last.
std::vector<Exchange> Exchanges(const std::string& log) {
    std::vector<Exchange> out;
    std::istringstream in(log);
    std::string line;
    bool request = false;
    while (std::getline(in, line)) {
        if (request) {
            request = false;
            std::istringstream bytes(line);
            std::string b;
            for (int i = 0; i < 4 && bytes >> b; ++i) {
            }
            out.push_back(Exchange{static_cast<int>(std::strtol(b.c_str(), nullptr, 16)), false});
        } else if (line.find("命令:") != std::string::npos) {
            request = true;
        } else if (line.find("返回:") != std::string::npos && !out.empty()) {
            out.back().answered = true;
        }
    }
    return out;
}

// The index of the last link question (0xAA) logged at or after from, or -1.
int LastLinkQuestion(const std::vector<Exchange>& exchanges, int from) {
    int last = -1;
    for (int i = from; i < static_cast<int>(exchanges.size()); ++i) {
        if (exchanges[i].opcode == 0xAA) {
            last = i;
        }
    }
    return last;
}

// True once the log holds a power read (0x1A).
bool PowerReadAsked(const std::vector<Exchange>& exchanges) {
    for (const Exchange& e : exchanges) {
        if (e.opcode == 0x1A) {
            return true;
        }
    }
    return false;
}

TEST(SlowReceiver, TheWindowAnswersWhileTheLinkWatchWaitsForTheReceiver) {
    onscreen::RequireDisplay();
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    testenv::TempXdg xdg;
    const fs::path devices = xdg.Root() / "devices.json";
    {
        std::ofstream out(devices);
        out << R"({"devices":[{"model":"mouse_receiver","port":1,"latency_ms":)" << kLatencyMs
            << "}]}";
    }
    const fs::path log = xdg.Root() / "korvane.log";
    RunningProgram running(devices, log, xdg.Root() / "own");
    ASSERT_TRUE(running.Started());

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ::Window window = 0;
    ASSERT_TRUE(onscreen::WaitFor(
        [&] { return (window = onscreen::ShownWindowOf(display, running.Pid())) != 0; }, 20))
        << running.Log();

    // The connection is over once the first power poll, which it arms, has asked; the window
    // answers once the start's own work is done. From then on every exchange is the watch's or
    // the poll's.
    ASSERT_TRUE(onscreen::WaitFor(
        [&] {
            const std::string text = running.Log();
            return PowerReadAsked(Exchanges(text)) && text.find("idle: first") != std::string::npos;
        },
        60))
        << running.Log();
    long stamp = 1;
    ASSERT_TRUE(onscreen::PingWindow(display, window, stamp++, 60)) << "the window never answered\n"
                                                                    << running.Log();
    const int settled = static_cast<int>(Exchanges(running.Log()).size());

    // Each round waits for the watch's next link question and pings while it waits. A question
    // whose answer is already in by the time the test sees it (a machine too busy to look in
    // time) proves nothing either way and is not counted. A window that asks on its own thread
    // can answer first; one that asks on it never can, so a machine that stalls the program now
    // and then may cost a round, but a watch that holds the window fails every one.
    int rounds = 0;
    int late = 0;
    int seen = -1;
    const auto until = Clock::now() + std::chrono::seconds(180);
    while (rounds < kRounds && late <= kRounds && Clock::now() < until) {
        std::vector<Exchange> exchanges = Exchanges(running.Log());
        const int question = LastLinkQuestion(exchanges, settled);
        if (question < 0 || question <= seen || exchanges[question].answered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        seen = question;
        SCOPED_TRACE("link question " + std::to_string(question));
        ASSERT_TRUE(onscreen::PingWindow(display, window, stamp++, 60))
            << "the window never answered\n"
            << running.Log();
        exchanges = Exchanges(running.Log());
        ASSERT_LT(question, static_cast<int>(exchanges.size()));
        if (exchanges[question].answered) {
            ++late;
        } else {
            ++rounds;
        }
    }
    EXPECT_EQ(kRounds, rounds) << late << " times the window answered only after the receiver\n"
                               << running.Log();
    // What the watch found reached the window: the mouse is linked all along.
    EXPECT_EQ(running.Log().find("device link lost"), std::string::npos) << running.Log();
    XCloseDisplay(display);
}

}  // namespace
