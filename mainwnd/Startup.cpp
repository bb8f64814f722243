#include "mainwnd/Startup.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/PowerWatch.h"
#include "mainwnd/SkinSetup.h"
#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/core/Worker.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/shell/FileDialog.h"
#include "platform/ui/SdlBackend.h"
#include "platform/ui/UIRender.h"

namespace mainwnd {

using namespace DuiLib;

namespace {

constexpr DWORD kMainStyle = 0x96CA0000;

// Turns SIGINT and SIGTERM into the tray menu's "exit" on the UI thread. The signals are
// blocked in every thread (the mask is set before any thread starts) and read from a signalfd.
class SignalWatch {
public:
    SignalWatch() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        m_fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~SignalWatch() {
        m_worker.Stop(1000);
        if (m_fd >= 0 && !m_worker.IsRunning()) {
            close(m_fd);
        }
    }
    void Start(HWND target) {
        if (m_fd < 0) {
            return;
        }
        const int fd = m_fd;
        m_worker.Start([fd, target](core::Event& stop) {
            core::Event* events[] = {&stop};
            while (core::WaitFdOrEvents(fd, POLLIN, events, 1, INFINITE) == core::kFdReady) {
                signalfd_siginfo info{};
                if (read(fd, &info, sizeof(info)) != static_cast<ssize_t>(sizeof(info))) {
                    continue;
                }
                core::DebugPrintf(L"signal %d: ending\n", static_cast<int>(info.ssi_signo));
                msg::PostToUiThread([target] {
                    if (auto* wnd = dynamic_cast<CMainWnd*>(CWindowWnd::FromHandle(target))) {
                        wnd->Exit();
                    }
                });
            }
        });
    }

private:
    int m_fd = -1;
    core::Worker m_worker{"signals"};
};

}  // namespace

int RunProgram() {
    core::DebugPrintf(L"install folder: %s\n", core::InstallDir().string());
    core::DebugPrintf(L"user data folder: %s\n", core::UserDataDir().string());
    SignalWatch signals;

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

    // Temporary files of writes that a killed copy left behind, also in folders that are not
    // written again soon.
    core::RemoveStaleTemporariesBelow(core::UserDataDir());
    core::RemoveStaleTemporariesBelow(core::ConfigDir());

    std::string why;
    if (!InstallDefaultWindowBackend(&why)) {
        std::fprintf(stderr, "Korvane: %s\n", why.c_str());
        return 1;
    }
    // A file chooser disables its owner window through the toolkit while it is open.
    shell::SetOwnerWindowCalls({&IsWindowEnabled, &EnableWindow});
    msg::SetUiThread();
    // The UI thread's loop waits in the window system and reads its clicks and keys from there,
    // modal boxes and the main loop alike; without it the windows are drawn but deaf to input.
    msg::SetLoopBackend(GetWindowBackend() ? GetWindowBackend()->GetLoopBackend() : nullptr);
    struct LoopBackendRemoved {
        ~LoopBackendRemoved() { msg::SetLoopBackend(nullptr); }
    } loopBackendRemoved;

    if (!SetupSkinResources()) {
        std::fprintf(stderr, "Korvane: the skin is missing or damaged (%s)\n",
                     (core::InstallDir() / "skin" / "res.xml").string().c_str());
        CResourceManager::GetInstance()->Release();
        return 1;
    }
    RegisterProgramMessages();

    auto wnd = std::make_unique<CMainWnd>();
    if (wnd->Create(nullptr, L"VANTREL Keyboards RQ", kMainStyle, 0, 0, 0, 800, 572) == nullptr) {
        std::fprintf(stderr, "Korvane: the main window could not be built\n");
        wnd.reset();
        CResourceManager::GetInstance()->Release();
        return 1;
    }
    const HWND hwnd = wnd->GetHWND();
    if (instance.GetRole() == ipc::SingleInstance::Role::kFirst) {
        const bool listening = instance.Listen(
            [hwnd](const ipc::Message& m) { CMainWnd::DeliverPeerMessage(hwnd, m); });
        core::DebugPrintf(L"single instance: %s\n",
                          listening ? L"listening" : L"no socket; other copies are not heard");
    }
    signals.Start(hwnd);
    PowerWatch power;
    power.Start(hwnd);
    wnd->CenterWindow();
    core::DebugPrintf("main window shown\n");
    const int code = msg::RunMessageLoop();

    power.Stop();
    wnd.reset();
    CResourceManager::GetInstance()->Release();
    core::DebugPrintf(L"ended (%d)\n", code);
    return 0;
}

}  // namespace mainwnd
