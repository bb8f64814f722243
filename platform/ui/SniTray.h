// Tray icon on the freedesktop StatusNotifierItem protocol (D-Bus). The item lives on the session
// bus; a tray host (the desktop's panel) shows it and calls back on clicks. Calls arrive on a
// private bus thread and are handed to the UI thread.
#pragma once

#include <cairo.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/UIWindow.h"

struct DBusConnection;

namespace DuiLib {
namespace sdl {

class SniTray {
public:
    struct Callbacks {
        std::function<void(int x, int y)> activate;     // left click
        std::function<void(int x, int y)> contextMenu;  // right click
    };

    SniTray();
    ~SniTray();
    SniTray(const SniTray&) = delete;
    SniTray& operator=(const SniTray&) = delete;

    // True when the session bus has a tray host that would show an item.
    static bool HostAvailable();

    // Puts the item on the bus and registers it with the watcher. False when there is no bus or
    // no watcher; the caller then keeps the window reachable another way.
    bool Create(const std::string& id, const std::string& titleUtf8, cairo_surface_t* icon,
                Callbacks cb);
    void Remove();
    bool IsShown() const { return conn_ != nullptr; }
    void SetTooltip(const std::string& textUtf8);
    // The bus name the item owns (for tests).
    const std::string& BusName() const { return busName_; }

    // Handles one method call from the bus (called on the bus thread); returns true when handled.
    bool OnMethodCall(void* message);

private:
    void Run();
    void AppendProperty(void* iter, const std::string& name);
    void AppendPixmap(void* iter);

    DBusConnection* conn_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string id_;
    std::string title_;
    std::string tooltip_;
    std::string busName_;
    int iconW_ = 0;
    int iconH_ = 0;
    std::vector<unsigned char> iconArgb_;  // network byte order ARGB
    Callbacks cb_;
    // Cleared by Remove(): a click already handed to the UI thread is dropped there, since
    // whoever gave the callbacks may be gone with the item.
    std::shared_ptr<std::atomic<bool>> live_;
};

// The tray entry of a window on this protocol: clicks come back to the receiver as its callback
// message, the way a window expects them from a tray icon. The entry shows params.icon, or a
// drawn keyboard key when there is none.
std::unique_ptr<ITrayHost> CreateSniTrayHost(const TrayParams& params);

}  // namespace sdl
}  // namespace DuiLib
