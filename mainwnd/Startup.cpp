#include "mainwnd/Startup.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/PowerWatch.h"
#include "mainwnd/SkinSetup.h"
#include "pages/DesktopRequests.h"
#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/core/Worker.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/ui/SdlBackend.h"
#include "platform/ui/UIRender.h"

namespace mainwnd {

using namespace DuiLib;

namespace {

constexpr DWORD kMainStyle = 0x96CA0000;

// How long the UI thread has to take up an end signal before the program ends without it.
constexpr DWORD kEndGraceMs = 5000;

// Set by the signal watch; read by the start's long steps.
std::atomic<bool> g_endRequested{false};

// Turns SIGINT and SIGTERM into the tray menu's "exit". The signals are blocked in every thread
// (the mask is set before any thread starts) and read from a signalfd by a thread that runs from
// the first step of the start. Until the main window runs, a signal makes the start stop at its
// next step; from then on the window ends as its "exit" does. Should the UI thread not take the
// request up within kEndGraceMs (a step of the start that takes that long), the program ends
// there and then: nothing is saved at exit and every file is written whole, so nothing is lost.
class SignalWatch {
public:
    SignalWatch() : m_shared(std::make_shared<Shared>()) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        m_fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
        if (m_fd < 0) {
            return;
        }
        const int fd = m_fd;
        std::shared_ptr<Shared> shared = m_shared;
        m_worker.Start([fd, shared](core::Event& stop) { Watch(fd, shared, stop); });
    }
    ~SignalWatch() {
        Take();
        m_worker.Stop(1000);
        if (m_fd >= 0 && !m_worker.IsRunning()) {
            close(m_fd);
        }
    }
    // True once an end signal came.
    bool EndRequested() const { return m_shared->requested.load(); }
    // The start ends on its own: the watch no longer ends the program itself.
    void Take() { m_shared->taken = true; }
    // From now on a signal makes the window end as its "exit" does; a signal that came already
    // does so now.
    void Deliver(HWND target) {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->target = target;
        if (m_shared->requested) {
            PostExit(m_shared, target);
        }
    }

private:
    struct Shared {
        std::mutex mutex;
        HWND target = nullptr;
        std::atomic<bool> requested{false};
        std::atomic<bool> taken{false};
    };

    static void PostExit(const std::shared_ptr<Shared>& shared, HWND target) {
        msg::PostToUiThread([shared, target] {
            shared->taken = true;
            if (auto* wnd = dynamic_cast<CMainWnd*>(CWindowWnd::FromHandle(target))) {
                wnd->Exit();
            }
        });
    }

    static void Watch(int fd, const std::shared_ptr<Shared>& shared, core::Event& stop) {
        using Clock = std::chrono::steady_clock;
        core::Event* events[] = {&stop};
        Clock::time_point requestedAt;
        for (;;) {
            DWORD timeout = INFINITE;
            if (shared->requested && !shared->taken) {
                const auto left =
                    std::chrono::milliseconds(kEndGraceMs) - (Clock::now() - requestedAt);
                timeout = static_cast<DWORD>(std::max<std::int64_t>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
            }
            const int r = core::WaitFdOrEvents(fd, POLLIN, events, 1, timeout);
            if (r == core::kWaitTimeout) {
                if (!shared->taken) {
                    core::DebugPrintf(
                        "the start did not stop in time for the signal; ending now\n");
                    std::fflush(nullptr);
                    _exit(0);
                }
                continue;
            }
            if (r != core::kFdReady) {
                return;
            }
            signalfd_siginfo info{};
            if (read(fd, &info, sizeof(info)) != static_cast<ssize_t>(sizeof(info))) {
                continue;
            }
            core::DebugPrintf(L"signal %d: ending\n", static_cast<int>(info.ssi_signo));
            std::lock_guard<std::mutex> lock(shared->mutex);
            g_endRequested = true;
            if (!shared->requested.exchange(true)) {
                requestedAt = Clock::now();
            }
            if (shared->target != nullptr) {
                PostExit(shared, shared->target);
            }
        }
    }

    int m_fd = -1;
    std::shared_ptr<Shared> m_shared;
    core::Worker m_worker{"signals"};
};

}  // namespace

bool EndRequested() {
    return g_endRequested.load();
}

int RunProgram() {
    // First, so that an end signal is heard at every later step.
    SignalWatch signals;
    // A signal during the start: it stops at its next step, as a run that ended.
    auto endedDuringStart = [&signals] {
        if (!signals.EndRequested()) {
            return false;
        }
        signals.Take();
        core::DebugPrintf("ended during the start\n");
        return true;
    };

    // Without a home of the user's there is no place for the user's files that is the user's.
    if (const std::string problem = core::UserDirsProblem(); !problem.empty()) {
        std::fprintf(stderr, "Korvane: %s\n", problem.c_str());
        return 1;
    }
    core::DebugPrintf(L"install folder: %s\n", core::InstallDir().string());
    core::DebugPrintf(L"user data folder: %s\n", core::UserDataDir().string());

    // The program's own fonts, for this process only; a missing folder is no error.
    const int fonts = CPaintManagerUI::AddFontFolder(core::FromPath(core::InstallDir() / "Font"));
    core::DebugPrintf(L"fonts added: %d\n", fonts);
    struct FontsRemoved {
        ~FontsRemoved() { CRenderEngine::RemoveAddedFonts(); }
    } fontsRemoved;

    if (!RegisterBringToFrontMessage()) {
        std::fprintf(stderr, "Korvane: the program's message could not be registered\n");
        return 1;
    }

    // Another user's folder in the runtime place would hold a lock and a socket that are not
    // ours: the program would take itself for a second copy and end without a word.
    if (const std::string problem = core::RuntimeDirProblem(); !problem.empty()) {
        std::fprintf(stderr, "Korvane: %s\n", problem.c_str());
        return 1;
    }
    ipc::SingleInstance instance(core::RuntimeDir());
    if (instance.Acquire() == ipc::SingleInstance::Role::kSecond) {
        ipc::Message bring;
        bring.name = "VANTREL Keyboards RQ";
        bring.wParam = 0;
        bring.lParam = 1;
        const bool sent = instance.SendToRunning(bring);
        core::DebugPrintf(L"another copy runs; bring-to-front %s\n",
                          sent ? L"sent" : L"not delivered");
        return 0;
    }
    if (endedDuringStart()) {
        return 0;
    }

    // Temporary files of writes that a killed copy left behind, also in folders that are not
    // written again soon.
    core::RemoveStaleTemporariesBelow(core::UserDataDir());
    core::RemoveStaleTemporariesBelow(core::ConfigDir());
    if (endedDuringStart()) {
        return 0;
    }

    std::string why;
    if (!InstallDefaultWindowBackend(&why)) {
        std::fprintf(stderr, "Korvane: %s\n", why.c_str());
        return 1;
    }
    // A file chooser disables its owner window through the toolkit while it is open, and opens
    // over it.
    pages::ConnectFileDialogsToWindows();
    msg::SetUiThread();
    // The UI thread's loop waits in the window system and reads its clicks and keys from there,
    // modal boxes and the main loop alike; without it the windows are drawn but deaf to input.
    msg::SetLoopBackend(GetWindowBackend() ? GetWindowBackend()->GetLoopBackend() : nullptr);
    struct LoopBackendRemoved {
        ~LoopBackendRemoved() { msg::SetLoopBackend(nullptr); }
    } loopBackendRemoved;
    struct ResourcesReleased {
        ~ResourcesReleased() { CResourceManager::GetInstance()->Release(); }
    } resourcesReleased;

    if (!SetupSkinResources()) {
        std::fprintf(stderr, "Korvane: the skin is missing or damaged (%s)\n",
                     (core::InstallDir() / "skin" / "res.xml").string().c_str());
        return 1;
    }
    RegisterProgramMessages();
    if (endedDuringStart()) {
        return 0;
    }

    auto wnd = std::make_unique<CMainWnd>();
    // Built hidden and fitted to its display (the display's scale, its size, centred) before it
    // is first shown: the window maps once, at its size and place, its content at that scale.
    if (wnd->Create(nullptr, L"VANTREL Keyboards RQ", kMainStyle & ~WS_VISIBLE, 0, 0, 0, 800,
                    572) == nullptr) {
        std::fprintf(stderr, "Korvane: the main window could not be built\n");
        return 1;
    }
    wnd->AdjustWindowDpi();
    if (endedDuringStart()) {
        return 0;
    }
    const HWND hwnd = wnd->GetHWND();
    if (instance.GetRole() == ipc::SingleInstance::Role::kFirst) {
        const bool listening = instance.Listen(
            [hwnd](const ipc::Message& m) { CMainWnd::DeliverPeerMessage(hwnd, m); },
            CMainWnd::PeerMessageNames());
        core::DebugPrintf(L"single instance: %s\n",
                          listening ? L"listening" : L"no socket; other copies are not heard");
    }
    // From here the window ends as its "exit" does, also while it builds its pages.
    signals.Deliver(hwnd);
    PowerWatch power;
    power.Start(hwnd);
    // Made ready in the loop's first turn, as a first paint would (its pages and the device watch
    // start); the device watch's first pass shows it.
    msg::PostToUiThread([hwnd] {
        if (CWindowWnd* main = CWindowWnd::FromHandle(hwnd)) {
            if (auto* ready = dynamic_cast<CMainWnd*>(main)) {
                ready->GetPaintManager()->LayOutAndInit();
            }
        }
    });
    core::DebugPrintf("main window shown\n");
    const int code = msg::RunMessageLoop();

    power.Stop();
    wnd.reset();
    core::DebugPrintf(L"ended (%d)\n", code);
    return 0;
}

}  // namespace mainwnd
