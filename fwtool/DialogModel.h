// What the update dialog shows and when it closes, driven by the updater's events and the Update
// button. The window only draws this state (texts, button, progress bar) and forwards clicks, so
// the dialog's behaviour does not depend on the toolkit.
#pragma once

#include <string>

#include "platform/core/Types.h"

namespace fentrix {

inline constexpr const char* kTitleText = "Firmware Update";
inline constexpr const char* kAvailableText =
    "New keyboard firmware version is available! Click \"Update\" button to update keyboard "
    "firmware to newest "
    "version now!";
inline constexpr const char* kWarningText =
    "DO NOT DISCONNECT THE DEVICE UNTIL UPDATE IS COMPLETED TO AVOID FAILURE!";
// Shown in place of the "available" text while no keyboard is there to update.
inline constexpr const char* kNoKeyboardText = "No keyboard found.";
// Shown after the click while the keyboard has not yet asked for the firmware (the start packet
// went out and nothing came back).
inline constexpr const char* kWaitingText = "Waiting for the keyboard to answer\u2026";
inline constexpr const char* kCompletedText =
    "Firmware update completed successfully. If you DID NOT update 2.4 GHz receiver firmware, "
    "please switch keyboard "
    "to 2.4 GHz mode and connect 2.4 GHz receiver to update its firmware.";

struct DialogView {
    std::string title = kTitleText;
    // From the start; the Update button stays unavailable until the keyboard is found.
    std::string mainText = kAvailableText;
    std::string warningText = kWarningText;
    bool warningVisible = false;
    std::string buttonText = "Update";
    bool buttonEnabled = false;
    int progress = 0;  // 0-100
};

class DialogModel {
public:
    enum class Click {
        kNone,           // nothing to do (no keyboard yet, or the update runs)
        kRequestUpdate,  // ask the updater for the update
        kClose,          // end the dialog (cancel result)
    };

    explicit DialogModel(bool silent) : silent_(silent) {}

    const DialogView& View() const { return view_; }
    bool Silent() const { return silent_; }
    // True once the dialog should close by itself (silent mode only).
    bool ShouldClose() const { return shouldClose_; }
    bool Finished() const { return finished_; }
    // From the Update click until the update has completed or failed.
    bool UpdateRunning() const { return updateRequested_; }

    // Updater events, applied on the UI thread.
    void OnDeviceFound();
    void OnNoDevice();
    // The update was started and the keyboard has not asked for anything yet.
    void OnWaitingForKeyboard();
    void OnProgress(int percent);
    void OnCompleted();
    void OnFailed(const std::string& text);
    // The keyboard is real and the firmware made up: the button stays unavailable and the text
    // says why, whatever else comes.
    void OnNotSimulated(const std::string& text);
    bool NotSimulated() const { return notSimulated_; }

    // The Update button.
    Click OnUpdateClicked();

private:
    bool silent_;
    bool deviceFound_ = false;
    bool updateRequested_ = false;
    bool finished_ = false;
    bool failed_ = false;
    bool shouldClose_ = false;
    bool notSimulated_ = false;
    bool waiting_ = false;
    DialogView view_;
};

// The bar of the progress control: the client rectangle shrunk by 2 pixels, its right edge at
// left + (pos - lower) * client width / (upper - lower). An empty or reversed range draws no bar.
RECT ProgressBarRect(const RECT& client, int lower, int upper, int pos);

}  // namespace fentrix
