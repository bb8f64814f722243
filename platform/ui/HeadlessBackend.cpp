/*
 * Gives the toolkit a window backend with no display, whose objects only record what is asked of
 * them so a test can read it back. Host windows keep their rectangle, flags and counters of
 * presents, cursor changes and icon changes; nothing is drawn. Tray entries add themselves to a
 * process-wide list when built and leave it when destroyed, so ShownTrays finds those currently
 * shown and Click posts an entry's callback message as a real click would. The single backend
 * object decides through ShowsNothing whether any window counts as shown on screen.
 */
#include "platform/ui/HeadlessBackend.h"

#include <algorithm>

namespace DuiLib {

namespace {
// A function-local static, so the list exists before the first tray's constructor uses it; it
// holds pointers it does not own.
std::vector<HeadlessTray*>& Trays() {
    static std::vector<HeadlessTray*> trays;
    return trays;
}
}  // namespace

// Right and bottom are derived from the size: x 10 with cx 200 gives right 210.
HeadlessHostWindow::HeadlessHostWindow(const HostWindowParams& p)
    : m_rect{p.x, p.y, p.x + p.cx, p.y + p.cy},
      m_title(p.title),
      m_topmost(p.topmost),
      m_tool(p.toolWindow) {}

// Showing also clears the minimized flag, so a shown window counts as on screen again.
void HeadlessHostWindow::Show(bool) {
    m_visible = true;
    m_minimized = false;
}

void HeadlessHostWindow::Move(int x, int y, int cx, int cy) {
    // Negative sizes become zero: Move(5, 5, -3, 40) gives {5, 5, 5, 45}, never right below left.
    m_rect = RECT{x, y, x + std::max(0, cx), y + std::max(0, cy)};
}

// The surface is not kept; only the call count and a copy of the rectangles.
void HeadlessHostWindow::Present(cairo_surface_t*, const std::vector<RECT>& dirty) {
    ++m_presents;
    m_lastPresented = dirty;
}

bool HeadlessHostWindow::IsShownOnScreen() const {
    // Reads the backend's flag on every call, so changing it affects every existing window at
    // once.
    return m_visible && !m_minimized && !HeadlessBackend::Instance()->ShowsNothing();
}

void HeadlessHostWindow::SetCursor(UICursor cursor) {
    // Setting the same shape again is not counted as a change.
    if (cursor != m_cursor) {
        m_cursor = cursor;
        ++m_cursorChanges;
    }
}

void HeadlessHostWindow::SetIcon(cairo_surface_t* icon) {
    // A null icon resets the size to 0 x 0 but still counts as a change.
    m_iconSize = icon != nullptr ? SIZE{cairo_image_surface_get_width(icon),
                                        cairo_image_surface_get_height(icon)}
                                 : SIZE{};
    ++m_iconChanges;
}

HeadlessTray::HeadlessTray(const TrayParams& p) : m_params(p) {
    if (p.icon != nullptr) {
        m_iconSize =
            SIZE{cairo_image_surface_get_width(p.icon), cairo_image_surface_get_height(p.icon)};
    }
    m_params.icon = nullptr;  // only its size is kept
    // Registered from construction on, before Show; ShownTrays filters by the shown flag.
    Trays().push_back(this);
}

HeadlessTray::~HeadlessTray() {
    auto& t = Trays();
    // Every entry for this pointer is dropped, so a destroyed tray is never returned.
    t.erase(std::remove(t.begin(), t.end(), this), t.end());
}

bool HeadlessTray::Show(const CDuiString& tooltip) {
    m_tooltip = tooltip;
    m_shown = true;
    return true;
}

bool HeadlessTray::Click(UINT mouseMessage) const {
    // False when not shown (Remove clears the flag) or without a receiver; otherwise the result of
    // the post, with the icon id as wParam and the mouse message as lParam.
    if (!m_shown || m_params.receiver == nullptr) {
        return false;
    }
    return msg::PostMessage(m_params.receiver, m_params.callbackMessage, m_params.iconId,
                            static_cast<LPARAM>(mouseMessage));
}

// A copy, in construction order, so callers may destroy trays while walking it.
std::vector<HeadlessTray*> HeadlessTray::ShownTrays() {
    std::vector<HeadlessTray*> out;
    for (HeadlessTray* t : Trays()) {
        if (t->IsShown()) {
            out.push_back(t);
        }
    }
    return out;
}

HeadlessBackend* HeadlessBackend::Instance() {
    static HeadlessBackend backend;
    return &backend;
}

std::unique_ptr<IHostWindow> HeadlessBackend::CreateHostWindow(const HostWindowParams& params) {
    return std::make_unique<HeadlessHostWindow>(params);
}

std::unique_ptr<ITrayHost> HeadlessBackend::CreateTray(const TrayParams& params) {
    return std::make_unique<HeadlessTray>(params);
}

}  // namespace DuiLib
