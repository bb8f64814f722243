/*
 * Turns the updater's events and the Update click into flags and the DialogView that the window
 * draws. finished_, failed_ and notSimulated_ stick once set: later device events no longer
 * replace the final text or re-enable the button. In silent mode, no device, completion, failure
 * and not-simulated each set shouldClose_.
 */
#include "fwtool/DialogModel.h"

#include <algorithm>

namespace fentrix {

void DialogModel::OnDeviceFound() {
    // Once the firmware is known to be not simulated, a keyboard that turns up does not enable the
    // button again.
    if (notSimulated_) {
        return;
    }
    deviceFound_ = true;
    view_.buttonEnabled = true;
    // Only the no-keyboard text is replaced, so a waiting, completed or failure text stays.
    if (view_.mainText == kNoKeyboardText) {
        view_.mainText = kAvailableText;
    }
}

void DialogModel::OnNoDevice() {
    // Only reported while no keyboard is open. The greyed button says why.
    deviceFound_ = false;
    if (!finished_ && !failed_ && !notSimulated_) {
        view_.buttonEnabled = false;
        view_.mainText = kNoKeyboardText;
    }
    if (silent_) {
        shouldClose_ = true;
    }
}

void DialogModel::OnWaitingForKeyboard() {
    if (!updateRequested_ || finished_ || failed_ || notSimulated_) {
        return;
    }
    waiting_ = true;
    view_.mainText = kWaitingText;
}

void DialogModel::OnProgress(int percent) {
    // Out-of-range values are pinned, so 150 shows as 100 and -5 as 0.
    view_.progress = std::clamp(percent, 0, 100);
    if (waiting_) {
        // The keyboard answers: the update runs under the text it was asked for with.
        waiting_ = false;
        view_.mainText = kAvailableText;
    }
}

void DialogModel::OnCompleted() {
    waiting_ = false;
    view_.mainText = kCompletedText;
    view_.warningVisible = false;
    view_.buttonText = "OK";
    view_.buttonEnabled = true;
    updateRequested_ = false;
    finished_ = true;
    if (silent_) {
        shouldClose_ = true;
    }
}

void DialogModel::OnFailed(const std::string& text) {
    // A failed update says so; the button ends the dialog.
    failed_ = true;
    waiting_ = false;
    view_.mainText = text;
    view_.warningVisible = false;
    view_.buttonText = "OK";
    view_.buttonEnabled = true;
    updateRequested_ = false;
    if (silent_) {
        shouldClose_ = true;
    }
}

void DialogModel::OnNotSimulated(const std::string& text) {
    notSimulated_ = true;
    deviceFound_ = false;
    if (!finished_ && !failed_) {
        view_.mainText = text;
        view_.warningVisible = false;
        view_.buttonEnabled = false;
    }
    if (silent_) {
        shouldClose_ = true;
    }
}

DialogModel::Click DialogModel::OnUpdateClicked() {
    // This is checked first, so the OK button that ends the dialog works even after the keyboard
    // is gone.
    if (finished_ || failed_) {
        return Click::kClose;
    }
    if (!deviceFound_ || updateRequested_) {
        return Click::kNone;
    }
    updateRequested_ = true;
    view_.warningVisible = true;
    return Click::kRequestUpdate;
}

RECT ProgressBarRect(const RECT& client, int lower, int upper, int pos) {
    RECT bar{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
    // An empty or reversed range gives a zero-width bar and avoids a division by zero.
    if (upper <= lower) {
        bar.right = bar.left;
        return bar;
    }
    const long long width = client.right - client.left;
    // The product is taken in long long so that a wide range cannot overflow int; with a client
    // from 0 to 100, a range of 0 to 100 and pos 50, share is 50 and bar.right is 52.
    const long long share =
        static_cast<long long>(std::clamp(pos, lower, upper) - lower) * width / (upper - lower);
    bar.right = static_cast<LONG>(bar.left + share);
    return bar;
}

}  // namespace fentrix
