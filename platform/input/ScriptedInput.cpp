#include "platform/input/ScriptedInput.h"

namespace input {

ScriptedInput::ScriptedInput() {
    ResetKeyState();
    SetHookInstallRefused(false);
    SetLibraryCallObserver([this](const LibraryCall& call) { libraryCalls_.push_back(call); });
}

ScriptedInput::~ScriptedInput() {
    SetLibraryCallObserver(nullptr);
    SetHookInstallRefused(false);
    ResetKeyState();
}

bool ScriptedInput::Key(int sdlScancode, bool down) {
    const bool swallowed = FeedKeyEvent(sdlScancode, down);
    if (!swallowed) {
        delivered_.push_back(KeyEvent{sdlScancode, down});
    }
    return swallowed;
}

bool ScriptedInput::KeyDown(int sdlScancode) {
    return Key(sdlScancode, true);
}
bool ScriptedInput::KeyUp(int sdlScancode) {
    return Key(sdlScancode, false);
}

bool ScriptedInput::Tap(int sdlScancode) {
    const bool a = KeyDown(sdlScancode);
    const bool b = KeyUp(sdlScancode);
    return a && b;
}

void ScriptedInput::ButtonDown(MouseButton button, POINT screenPt) {
    FeedMouseButton(button, true, screenPt);
}

void ScriptedInput::ButtonUp(MouseButton button, POINT screenPt) {
    FeedMouseButton(button, false, screenPt);
}

void ScriptedInput::Click(MouseButton button, POINT screenPt) {
    ButtonDown(button, screenPt);
    ButtonUp(button, screenPt);
}

void ScriptedInput::Wheel(int delta, POINT screenPt) {
    FeedMouseWheel(delta, screenPt);
}

void ScriptedInput::ClearLogs() {
    delivered_.clear();
    libraryCalls_.clear();
}

void ScriptedInput::RefuseHooks(bool refuse) {
    SetHookInstallRefused(refuse);
}

}  // namespace input
