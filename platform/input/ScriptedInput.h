// A scripted window backend: tests type keys and click buttons as the window system would, see
// which events still reach the window, refuse hook installs, and watch the hook library's calls.
// One instance at a time; it resets the modifier state when created and its controls when
// destroyed.
#pragma once

#include <vector>

#include "platform/input/Hooks.h"

namespace input {

class ScriptedInput {
public:
    struct KeyEvent {
        int sdlScancode;
        bool down;
    };

    ScriptedInput();
    ~ScriptedInput();
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;

    // Each returns true when a hook swallowed the event.
    bool KeyDown(int sdlScancode);
    bool KeyUp(int sdlScancode);
    // Press and release; true when both were swallowed.
    bool Tap(int sdlScancode);

    void ButtonDown(MouseButton button, POINT screenPt);
    void ButtonUp(MouseButton button, POINT screenPt);
    void Click(MouseButton button, POINT screenPt);
    void Wheel(int delta, POINT screenPt);

    // Keys the window saw (those no hook swallowed), in order.
    const std::vector<KeyEvent>& Delivered() const { return delivered_; }
    // InstallHook and UnInstallHook calls since creation, in order.
    const std::vector<LibraryCall>& LibraryCalls() const { return libraryCalls_; }
    void ClearLogs();

    // While set, installing a keyboard hook fails.
    void RefuseHooks(bool refuse);

private:
    bool Key(int sdlScancode, bool down);
    std::vector<KeyEvent> delivered_;
    std::vector<LibraryCall> libraryCalls_;
};

}  // namespace input
