#include "pages/PageDefs.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/core/Debug.h"

extern char** environ;

namespace pages {

using namespace DuiLib;

bool IsAcceptedDpi(int dpi) {
    for (int accepted : kAcceptedDpis) {
        if (accepted == dpi) {
            return true;
        }
    }
    return false;
}

int DialogDpiFor(const CPaintManagerUI* pm) {
    if (pm != nullptr && pm->GetDPIObj()->GetScale() == 150) {
        return 144;
    }
    return 96;
}

namespace {

std::mutex g_openerLock;
UrlOpener g_opener;

// Starts xdg-open with the address as one argument and reaps it in the background, so no
// finished child is left behind.
bool SpawnXdgOpen(const std::string& url) {
    std::string program = "xdg-open";
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) {
        core::OutputDebugString("xdg-open could not be started\n");
        return false;
    }
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

CControlUI* FindByName(CControlUI* control, LPVOID data) {
    const wchar_t* name = static_cast<const wchar_t*>(data);
    return control->GetName() == name ? control : nullptr;
}

}  // namespace

void SetUrlOpener(UrlOpener opener) {
    std::lock_guard<std::mutex> lock(g_openerLock);
    g_opener = std::move(opener);
}

bool OpenUrl(const std::string& url) {
    UrlOpener opener;
    {
        std::lock_guard<std::mutex> lock(g_openerLock);
        opener = g_opener;
    }
    return opener ? opener(url) : SpawnXdgOpen(url);
}

CControlUI* FindInSubtree(CControlUI* root, const wchar_t* name) {
    if (root == nullptr || name == nullptr) {
        return nullptr;
    }
    return root->FindControl(FindByName, const_cast<wchar_t*>(name), UIFIND_ALL | UIFIND_ME_FIRST);
}

}  // namespace pages
