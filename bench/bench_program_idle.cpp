// bench-deps: PkgConfig::SDL2 PkgConfig::BENCH_XTST
// Run by hand (not in CI): what the real program costs while nothing changes. Starts an Xvfb of
// its own, then for each state the real `korvane` on simulated devices (KORVANE_HID=sim,
// KORVANE_SIM_DEVICES) with a fresh user folder, lets it settle, and over a fixed time reads from
// /proc its CPU time (share of one core), the wake-ups of each of its threads, and from its own
// diagnostics (KORVANE_DEBUG: "paint: <window> <count> at <ms>") how many paints it made. The
// same figures follow for a minimal SDL2 program that only opens a window of the same size, in
// the same run, and for the program without a window (KORVANE_UI=headless). The frames the X
// server received for the window (its damage reports: one per frame shown, however many
// rectangles it had) are counted as well, so a program without the paint lines (an older build)
// is measured the same way.
//
//   bench_program_idle [seconds per state, default 20] [korvane path]
//
// BENCH_ONLY="<part of a state's name>" measures only the states so named.
//
// The states: no device of ours plugged (an unknown HID device only), one keyboard in a mode it
// runs itself (static), one keyboard streaming its frames (mode 30, its page shown), and light
// sync over a keyboard, a mouse, a pad and a headset (the same-mode button clicked through XTest
// on the headset's lighting page). Then the default simulated devices (a keyboard with its
// receiver, the mouse, the pad and the headset, each running its effect): headless, the window
// minimised (by a window manager started for it), the window hidden (unmapped, as hiding it to
// the tray leaves it), and the lighting pages of the keyboard, the pad, the headset and the mouse
// shown while they animate (their entries and lighting tabs clicked through XTest; the points are
// those of the product skin, BENCH_PAGE_CLICKS="kx ky px py hx hy mx my lx ly" for others: the
// four entries, then the lighting tab). Each of these prints its goal beside it. Headless, the
// time from the start to the program's first idle loop ("idle: first at") is printed beside the
// same time of the minimal SDL2 program.
//
// The busiest thread's wake-ups are its context switches a second; "UI wake/s" are those of the
// program's main thread.
#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1500;
constexpr int kHeight = 960;

// The minimal SDL2 program the figures are set beside: one window of the program's size, shown,
// waiting for events.
int MinimalSdl() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    SDL_Window* w = SDL_CreateWindow("minimal", 0, 0, kWidth, kHeight, SDL_WINDOW_SHOWN);
    if (w == nullptr) {
        return 1;
    }
    SDL_Surface* s = SDL_GetWindowSurface(w);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 30, 30, 40));
    SDL_UpdateWindowSurface(w);
    std::printf(
        "idle: first at %llu ms\n",
        static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count()));
    std::fflush(stdout);
    for (SDL_Event e; SDL_WaitEvent(&e);) {
        if (e.type == SDL_QUIT) {
            break;
        }
    }
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const fs::path& log) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<std::string> all;
    for (char** e = environ; *e != nullptr; ++e) {
        all.emplace_back(*e);
    }
    for (const std::string& add : env) {
        const std::string key = add.substr(0, add.find('=') + 1);
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [&](const std::string& s) { return s.rfind(key, 0) == 0; }),
                  all.end());
        if (add.back() != '=') {
            all.push_back(add);
        }
    }
    std::vector<char*> envp;
    for (std::string& s : all) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void End(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// CPU time of a process (user + system) in seconds.
double CpuSeconds(pid_t pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // Fields after the name: state is 3; utime 14 and stime 15.
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) {
            utime = std::stoull(field);
        } else if (i == 15) {
            stime = std::stoull(field);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Context switches (voluntary + involuntary) of each thread: name -> count, summed over the
// threads of a name.
struct ThreadInfo {
    std::string name;
    unsigned long long switches = 0;
};
std::map<int, ThreadInfo> Threads(pid_t pid) {
    std::map<int, ThreadInfo> out;
    std::error_code ec;
    for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const int tid = std::atoi(t.path().filename().c_str());
        ThreadInfo info;
        info.name = ReadText(t.path() / "comm");
        if (!info.name.empty() && info.name.back() == '\n') {
            info.name.pop_back();
        }
        std::istringstream in(ReadText(t.path() / "status"));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                info.switches += std::stoull(line.substr(line.find(':') + 1));
            }
        }
        out[tid] = info;
    }
    return out;
}

// The paint lines of the log: (ms, count) of the window with the most paints.
struct PaintLine {
    unsigned long long ms;
    long count;
};
std::map<std::string, std::vector<PaintLine>> PaintLines(const fs::path& log) {
    std::map<std::string, std::vector<PaintLine>> out;
    std::istringstream in(ReadText(log));
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find("paint: ");
        if (at == std::string::npos) {
            continue;
        }
        // "<window> <count> at <ms> ms", the window named by its class; the count and the time
        // are read from the end, so a name with spaces would do too.
        const std::string rest = line.substr(at + 7);
        const std::size_t atWord = rest.rfind(" at ");
        if (atWord == std::string::npos) {
            continue;
        }
        const std::string head = rest.substr(0, atWord);
        const std::size_t space = head.rfind(' ');
        const std::string name = space == std::string::npos ? std::string() : head.substr(0, space);
        const long count =
            std::atol(head.substr(space == std::string::npos ? 0 : space + 1).c_str());
        const unsigned long long ms = std::strtoull(rest.c_str() + atWord + 4, nullptr, 10);
        out[name].push_back({ms, count});
    }
    return out;
}

// Counts the frames the X server receives for the windows of the display: damage reports of every
// top-level window, each report taken away again at once so the next frame reports anew.
class FrameCounter {
public:
    explicit FrameCounter(const std::string& display) : display_(display) {}
    ~FrameCounter() { Stop(); }
    void Start() {
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    long Frames() const { return frames_.load(); }

private:
    void Run() {
        Display* d = XOpenDisplay(display_.c_str());
        int eventBase = 0;
        int errorBase = 0;
        if (d == nullptr || !XDamageQueryExtension(d, &eventBase, &errorBase)) {
            if (d != nullptr) {
                XCloseDisplay(d);
            }
            return;
        }
        std::vector<Damage> damages;
        std::vector<Window> watched;
        auto watch = [&] {
            Window root = DefaultRootWindow(d);
            Window parent = 0;
            Window* children = nullptr;
            unsigned int n = 0;
            if (XQueryTree(d, root, &root, &parent, &children, &n) == 0) {
                return;
            }
            for (unsigned int i = 0; i < n; ++i) {
                if (std::find(watched.begin(), watched.end(), children[i]) == watched.end()) {
                    watched.push_back(children[i]);
                    damages.push_back(XDamageCreate(d, children[i], XDamageReportNonEmpty));
                }
            }
            if (children != nullptr) {
                XFree(children);
            }
        };
        watch();
        XSync(d, False);
        auto lastWatch = Clock::now();
        while (!stop_) {
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == eventBase + XDamageNotify) {
                    const auto* n = reinterpret_cast<XDamageNotifyEvent*>(&e);
                    XDamageSubtract(d, n->damage, None, None);
                    ++frames_;
                }
            }
            if (Clock::now() - lastWatch > std::chrono::seconds(1)) {
                watch();  // windows that came since
                lastWatch = Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        XCloseDisplay(d);
    }
    std::string display_;
    std::atomic<bool> stop_{false};
    std::atomic<long> frames_{0};
    std::thread thread_;
};

struct Result {
    double cpu = 0;         // share of one core, per cent
    double frames = 0;      // frames the X server received per second
    double paints = 0;      // per second
    double maxWakeups = 0;  // per second, the busiest thread
    std::string busiest;
    double lightWakeups = 0;  // per second, the busiest light thread
    double uiWakeups = 0;     // per second, the main thread
};

// Measures a running process over seconds; paints from the lines its log gained meanwhile.
Result Measure(pid_t pid, const fs::path& log, int seconds, FrameCounter* frames) {
    const auto threads0 = Threads(pid);
    const double cpu0 = CpuSeconds(pid);
    const auto t0 = Clock::now();
    const auto lines0 = PaintLines(log);
    const long frames0 = frames != nullptr ? frames->Frames() : 0;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu1 = CpuSeconds(pid);
    const long frames1 = frames != nullptr ? frames->Frames() : 0;
    const auto t1 = Clock::now();
    const auto threads1 = Threads(pid);
    const auto lines1 = PaintLines(log);
    const double wall = std::chrono::duration<double>(t1 - t0).count();
    Result r;
    r.cpu = 100.0 * (cpu1 - cpu0) / wall;
    r.frames = static_cast<double>(frames1 - frames0) / wall;
    // Paints: the window whose count grew most, between its last line before and its last line
    // within the time (lines come at most once a second, each with the exact count and time).
    for (const auto& [name, after] : lines1) {
        const auto it = lines0.find(name);
        const std::size_t skip = it == lines0.end() ? 0 : it->second.size();
        if (after.size() <= skip) {
            continue;
        }
        const PaintLine first = skip > 0 ? after[skip - 1] : after.front();
        const PaintLine last = after.back();
        if (last.ms > first.ms) {
            const double rate = 1000.0 * static_cast<double>(last.count - first.count) /
                                static_cast<double>(last.ms - first.ms);
            r.paints = std::max(r.paints, rate);
        } else if (skip == 0 && after.size() == 1) {
            r.paints = std::max(r.paints, 1.0 / wall);  // a single paint within the time
        }
    }
    for (const auto& [tid, info] : threads1) {
        const auto it = threads0.find(tid);
        const unsigned long long before = it == threads0.end() ? 0 : it->second.switches;
        const double rate = static_cast<double>(info.switches - before) / wall;
        if (rate > r.maxWakeups) {
            r.maxWakeups = rate;
            r.busiest = info.name;
        }
        if (info.name.find("light") != std::string::npos) {
            r.lightWakeups = std::max(r.lightWakeups, rate);
        }
        if (tid == pid) {
            r.uiWakeups = rate;
        }
    }
    return r;
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// A click at a screen point through XTest.
void Click(const std::string& display, int x, int y) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return;
    }
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    // The pointer leaves the window's controls alone afterwards (no hover to repaint).
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    XCloseDisplay(d);
}

// The keyboard's settings block (slot 0): the mode, full brightness, speed 2, an orange colour.
std::string KeyboardSettings(int mode) {
    char head[32];
    std::snprintf(head, sizeof head, "00%02X04020000FF8020", mode);
    std::string hex = head;
    hex.resize(2 * 31 * 8, '0');
    return hex;
}

enum class Then { kNothing, kMinimise, kHide };

struct State {
    std::string name;
    std::string devices;  // the devices file's text; empty: one of each kind
    // Clicks (screen points) after the program settled.
    std::vector<std::pair<int, int>> clicks;
    Then then = Then::kNothing;
    bool headlessOnly = false;
    bool windowOnly = false;
    // The goal: CPU share below (0: none), the main thread's wake-ups at most (0: none), no paint.
    double goalCpu = 0;
    double goalUiWakeups = 0;
    bool goalNoPaint = false;
};

// Milliseconds on the monotonic clock, as the program's "idle: first at" line gives them.
unsigned long long NowMs() {
    return static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count());
}

// The time of the first "idle: first at <ms>" line of a log, 0 when none came.
unsigned long long FirstIdleMs(const fs::path& log) {
    const std::string text = ReadText(log);
    const std::size_t at = text.find("idle: first at ");
    return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + 15, nullptr, 10);
}

// The program's top-level window (named as the program names it), searched below the root.
Window FindWindowNamed(Display* d, Window w, const char* name) {
    char* title = nullptr;
    if (XFetchName(d, w, &title) != 0 && title != nullptr) {
        const bool match = std::strcmp(title, name) == 0;
        XFree(title);
        if (match) {
            return w;
        }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < n && found == 0; ++i) {
        found = FindWindowNamed(d, children[i], name);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// Minimises (through the window manager) or hides (unmaps) the program's window.
bool ActOnWindow(const std::string& display, Then then) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return false;
    }
    const Window w = FindWindowNamed(d, DefaultRootWindow(d), "VANTREL Keyboards RQ");
    if (w != 0) {
        if (then == Then::kMinimise) {
            XIconifyWindow(d, w, DefaultScreen(d));
        } else {
            XWithdrawWindow(d, w, DefaultScreen(d));
        }
        XSync(d, False);
    }
    XCloseDisplay(d);
    return w != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--minimal-sdl") == 0) {
        return MinimalSdl();
    }
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    fs::path program =
        argc > 2 ? fs::path(argv[2])
                 : fs::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "korvane";
    if (!fs::exists(program)) {
        std::fprintf(stderr, "no program at %s\n", program.c_str());
        return 1;
    }
    const fs::path self = fs::canonical("/proc/self/exe");
    char tmpl[] = "/tmp/bench_program_idle.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        return 1;
    }
    const fs::path root = tmpl;

    // An X server of its own.
    int number = 90;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) && number < 200) {
        ++number;
    }
    const std::string display = ":" + std::to_string(number);
    const pid_t xvfb =
        Spawn({"/usr/bin/Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {},
              root / "xvfb.log");
    if (!WaitFor([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); }, 10)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        End(xvfb);
        return 1;
    }

    const std::string unknown =
        R"({"devices":[{"model":"plain","vid":4660,"pid":4661,"version":1,"port":1,)"
        R"("interfaces":[{"number":0,"collections":[{"usagePage":65280,"usage":1,)"
        R"("kind":"vendor","reports":[{"id":1,"input":8,"output":8}]}]}]}]})";
    auto keyboard = [](int mode) {
        return R"({"devices":[{"model":"keyboard","port":1,"version":65535,"memory":{"settings":")" +
               KeyboardSettings(mode) + R"("}}]})";
    };
    // The headset's entry in the device bar, then the same-mode button of its lighting page
    // ("Apply to all devices"): screen points of the 1500 x 960 window, centred on the 1920 x
    // 1080 screen, as the product skin lays it out (BENCH_SYNC_CLICKS="x y x y" for others).
    const char* syncClicks = std::getenv("BENCH_SYNC_CLICKS");
    if (syncClicks == nullptr) {
        syncClicks = "1154 190 487 840";
    }
    std::vector<std::pair<int, int>> sync;
    {
        std::istringstream in(syncClicks);
        for (int x = 0, y = 0; in >> x >> y;) {
            sync.emplace_back(x, y);
        }
    }
    // The device bar's entries of the default devices (keyboard, mouse, pad, headset) and the
    // lighting tab of a device page, as screen points.
    const char* pageClicks = std::getenv("BENCH_PAGE_CLICKS");
    if (pageClicks == nullptr) {
        pageClicks = "603 189 327 189 878 189 1155 189 306 285";
    }
    std::vector<std::pair<int, int>> page;
    {
        std::istringstream in(pageClicks);
        for (int x = 0, y = 0; in >> x >> y;) {
            page.emplace_back(x, y);
        }
    }
    page.resize(5, {0, 0});
    auto lighting = [&](int entry) {
        return std::vector<std::pair<int, int>>{page[static_cast<std::size_t>(entry)], page[4]};
    };
    std::vector<State> states = {
        {"no device plugged, window shown", unknown, {}},
        {"one keyboard, static (mode 6)", keyboard(6), {}},
        {"one keyboard streaming (mode 30)", keyboard(30), {}},
        {"light sync over 4 devices", "", sync, Then::kNothing, false, true},
    };
    State s;
    s = State{"default devices", "", {}, Then::kNothing, true};
    s.goalCpu = 0.5;
    s.goalUiWakeups = 20;
    s.goalNoPaint = true;
    states.push_back(s);
    s = State{"default devices, minimised", "", {}, Then::kMinimise, false, true};
    s.goalCpu = 0.5;
    s.goalNoPaint = true;
    states.push_back(s);
    s = State{"default devices, hidden", "", {}, Then::kHide, false, true};
    s.goalCpu = 0.5;
    s.goalNoPaint = true;
    states.push_back(s);
    const char* pageNames[] = {"keyboard lighting page", "mouse lighting page", "pad lighting page",
                               "headset lighting page"};
    for (int entry = 0; entry < 4; ++entry) {
        s = State{pageNames[entry], "", lighting(entry), Then::kNothing, false, true};
        s.goalCpu = entry == 0 ? 4.0 : 3.0;
        states.push_back(s);
    }

    std::printf("%d s per state, program %s, display %s\n", seconds, program.c_str(),
                display.c_str());
    std::printf("%-36s %-9s %8s %9s %9s %13s %10s %22s  %s\n", "state", "window", "CPU %",
                "paints/s", "frames/s", "light wake/s", "UI wake/s", "busiest thread wake/s",
                "goal");
    auto print = [](const std::string& state, const char* window, const Result& r,
                    const std::string& goal) {
        std::printf("%-36s %-9s %8.2f %9.1f %9.1f %13.1f %10.1f %14.1f %-7s  %s\n", state.c_str(),
                    window, r.cpu, r.paints, r.frames, r.lightWakeups, r.uiWakeups, r.maxWakeups,
                    r.busiest.c_str(), goal.c_str());
        std::fflush(stdout);
    };
    auto goalOf = [](const State& st, const Result& r) {
        std::string goal;
        bool met = true;
        char buf[96];
        if (st.goalCpu > 0) {
            std::snprintf(buf, sizeof buf, "CPU < %.1f %%", st.goalCpu);
            goal += buf;
            met = met && r.cpu < st.goalCpu;
        }
        if (st.goalUiWakeups > 0) {
            std::snprintf(buf, sizeof buf, ", UI wake-ups <= %.0f/s", st.goalUiWakeups);
            goal += buf;
            met = met && r.uiWakeups <= st.goalUiWakeups;
        }
        if (st.goalNoPaint) {
            goal += ", no paint";
            met = met && r.paints == 0 && r.frames == 0;
        }
        if (goal.empty()) {
            return goal;
        }
        return goal + (met ? ": met" : ": NOT met");
    };
    int run = 0;
    std::string startLine;
    for (bool headless : {false, true}) {
        for (const State& s : states) {
            if ((headless && (!s.clicks.empty() || s.windowOnly)) ||
                (!headless && s.headlessOnly)) {
                continue;  // the clicks need a window; the goals name their window
            }
            const char* only = std::getenv("BENCH_ONLY");
            if (only != nullptr && s.name.find(only) == std::string::npos) {
                continue;
            }
            const fs::path dir = root / ("run" + std::to_string(run++));
            fs::create_directories(dir / "data");
            fs::create_directories(dir / "config");
            fs::create_directories(dir / "runtime");
            fs::permissions(dir / "runtime", fs::perms::owner_all);
            std::string devices;
            if (!s.devices.empty()) {
                std::ofstream(dir / "devices.json") << s.devices;
                devices = (dir / "devices.json").string();
            }
            const fs::path log = dir / "korvane.log";
            const unsigned long long spawnedMs = NowMs();
            const pid_t pid =
                Spawn({program.string()},
                      {"DISPLAY=" + display, "KORVANE_HID=sim", "KORVANE_DEBUG=1",
                       std::string("KORVANE_UI=") + (headless ? "headless" : ""),
                       "KORVANE_SIM_DEVICES=" + devices, "XDG_DATA_HOME=" + (dir / "data").string(),
                       "XDG_CONFIG_HOME=" + (dir / "config").string(),
                       "XDG_RUNTIME_DIR=" + (dir / "runtime").string(), "HOME=" + dir.string()},
                      log);
            // Settled: the window came forward (or, headless, the devices are connected) and a
            // few seconds went by.
            WaitFor([&] { return ReadText(log).find("软件标示 ") != std::string::npos; }, 30);
            std::this_thread::sleep_for(std::chrono::seconds(6));
            if (headless && s.devices.empty()) {
                const unsigned long long idle = FirstIdleMs(log);
                char line[160];
                std::snprintf(line, sizeof line,
                              "start to first idle, headless, default devices: %llu ms (goal: at"
                              " most 300 ms)",
                              idle > spawnedMs ? idle - spawnedMs : 0ULL);
                startLine = line;
            }
            pid_t wm = -1;
            if (!headless) {
                for (const auto& [x, y] : s.clicks) {
                    Click(display, x, y);
                    std::this_thread::sleep_for(std::chrono::milliseconds(800));
                }
                if (!s.clicks.empty()) {
                    std::this_thread::sleep_for(std::chrono::seconds(3));
                }
                if (s.then != Then::kNothing) {
                    // Minimising takes a window manager; it is started only now, so the other
                    // states see the window where the program put it.
                    if (s.then == Then::kMinimise && fs::exists("/usr/bin/openbox")) {
                        wm = Spawn({"/usr/bin/openbox"}, {"DISPLAY=" + display}, dir / "wm.log");
                        std::this_thread::sleep_for(std::chrono::seconds(2));
                    }
                    if (!ActOnWindow(display, s.then)) {
                        std::printf("  (the window was not found)\n");
                    }
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                }
            }
            FrameCounter frames(display);
            frames.Start();
            const Result r = Measure(pid, log, seconds, &frames);
            frames.Stop();
            const char* window = headless                    ? "headless"
                                 : s.then == Then::kMinimise ? "minimised"
                                 : s.then == Then::kHide     ? "hidden"
                                                             : "shown";
            print(s.name, window, r, goalOf(s, r));
            if (std::getenv("BENCH_SHOT") != nullptr && !headless) {
                const std::string shot = (root / ("shot" + std::to_string(run) + ".xwd")).string();
                const std::string cmd =
                    "xwd -root -display " + display + " -silent > " + shot + " 2>/dev/null";
                if (std::system(cmd.c_str()) == 0) {
                    std::printf("  screen: %s\n", shot.c_str());
                }
            }
            End(pid);
            End(wm);
        }
    }
    {
        const fs::path log = root / "minimal.log";
        const unsigned long long spawnedMs = NowMs();
        const pid_t pid = Spawn({self.string(), "--minimal-sdl"}, {"DISPLAY=" + display}, log);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        FrameCounter frames(display);
        frames.Start();
        print("minimal SDL2 program, same size", "shown", Measure(pid, log, seconds, &frames), "");
        frames.Stop();
        End(pid);
        const unsigned long long idle = FirstIdleMs(log);
        std::printf("%s; the minimal SDL2 program: %llu ms\n", startLine.c_str(),
                    idle > spawnedMs ? idle - spawnedMs : 0ULL);
    }
    End(xvfb);
    std::printf("logs in %s\n", root.c_str());
    return 0;
}
