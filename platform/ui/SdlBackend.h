// The window-system backend on SDL2: real windows that show the toolkit's surfaces, the tray
// item on the session bus, and the UI thread's loop sleeping in SDL.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/SdlHost.h"
#include "platform/ui/UIWindow.h"

namespace DuiLib {

class SdlWindowBackend : public IWindowBackend {
public:
    // Starts SDL's video; null (with the reason in *why) when there is no display to open.
    static std::unique_ptr<SdlWindowBackend> Create(std::string* why);
    ~SdlWindowBackend() override;

    const char* Name() const override { return "sdl2"; }
    std::unique_ptr<IHostWindow> CreateHostWindow(const HostWindowParams& params) override;
    std::unique_ptr<ITrayHost> CreateTray(const TrayParams& params) override;
    msg::LoopBackend* GetLoopBackend() override { return &loop_; }
    int DisplayDpi() override;
    int DisplayDpiAt(POINT near) override;
    RECT WorkArea(POINT near) override;
    RECT ScreenRect(POINT near) override;
    POINT CursorPos() override;
    bool SetClipboardText(const CDuiString& text) override;
    CDuiString GetClipboardText() override;

private:
    SdlWindowBackend() = default;
    sdl::SdlLoopBackend loop_;
};

// Picks the backend for the program: headless when KORVANE_UI=headless, otherwise SDL2. Returns
// false with a one-line reason when a window was wanted and no display can be opened.
bool InstallDefaultWindowBackend(std::string* why);

}  // namespace DuiLib
