#include <gtest/gtest.h>

#include "fwtool/DialogModel.h"
#include "fwtool/FirmwareUpdater.h"

using namespace fentrix;
using Click = DialogModel::Click;

TEST(DialogModel, FoundClickedCompletedThenClickCloses) {
    DialogModel m(false);
    // From the start the text is the "available" one; its button waits for the keyboard.
    EXPECT_EQ(kAvailableText, m.View().mainText);
    EXPECT_FALSE(m.View().buttonEnabled);
    EXPECT_FALSE(m.View().warningVisible);
    EXPECT_EQ(Click::kNone, m.OnUpdateClicked());  // no keyboard yet

    m.OnDeviceFound();
    EXPECT_EQ(kAvailableText, m.View().mainText);
    EXPECT_TRUE(m.View().buttonEnabled);
    EXPECT_EQ(Click::kRequestUpdate, m.OnUpdateClicked());
    EXPECT_TRUE(m.View().warningVisible);
    EXPECT_EQ(Click::kNone, m.OnUpdateClicked());  // asked once is enough

    m.OnProgress(42);
    EXPECT_EQ(42, m.View().progress);
    m.OnCompleted();
    EXPECT_EQ(kCompletedText, m.View().mainText);
    EXPECT_FALSE(m.View().warningVisible);
    EXPECT_EQ("OK", m.View().buttonText);
    EXPECT_FALSE(m.ShouldClose());
    EXPECT_EQ(Click::kClose, m.OnUpdateClicked());
}

TEST(DialogModel, FailureIsShownAndTheButtonCloses) {
    DialogModel m(false);
    m.OnDeviceFound();
    ASSERT_EQ(Click::kRequestUpdate, m.OnUpdateClicked());
    m.OnFailed("The keyboard was disconnected.");
    EXPECT_EQ("The keyboard was disconnected.", m.View().mainText);
    EXPECT_FALSE(m.View().warningVisible);
    EXPECT_EQ("OK", m.View().buttonText);
    EXPECT_EQ(Click::kClose, m.OnUpdateClicked());
}

TEST(DialogModel, SilentDialogClosesItselfAtEveryEnd) {
    struct Case {
        const char* name;
        void (*events)(DialogModel&);
        bool closes;
    };
    const Case cases[] = {
        {"no keyboard", [](DialogModel& m) { m.OnNoDevice(); }, true},
        {"completed",
         [](DialogModel& m) {
             m.OnDeviceFound();
             m.OnCompleted();
         },
         true},
        {"failed",
         [](DialogModel& m) {
             m.OnDeviceFound();
             m.OnFailed("x");
         },
         true},
    };
    for (const Case& c : cases) {
        DialogModel m(true);
        c.events(m);
        EXPECT_EQ(c.closes, m.ShouldClose()) << c.name;
    }
    // A visible dialog stays; a keyboard that went away disables the button until it is back.
    DialogModel visible(false);
    visible.OnDeviceFound();
    visible.OnNoDevice();
    EXPECT_FALSE(visible.ShouldClose());
    EXPECT_FALSE(visible.View().buttonEnabled);
    EXPECT_EQ(Click::kNone, visible.OnUpdateClicked());
    visible.OnDeviceFound();
    EXPECT_TRUE(visible.View().buttonEnabled);
}

TEST(DialogModel, NoKeyboardIsSaidUntilOneIsFound) {
    DialogModel m(false);
    m.OnNoDevice();
    EXPECT_EQ(kNoKeyboardText, m.View().mainText);
    EXPECT_FALSE(m.View().buttonEnabled);
    m.OnDeviceFound();
    EXPECT_EQ(kAvailableText, m.View().mainText);
    EXPECT_TRUE(m.View().buttonEnabled);

    // Asked for, then the keyboard went away before the transfer: the warning stays, the text says
    // why nothing happens, and the update goes on once the keyboard is back.
    ASSERT_EQ(Click::kRequestUpdate, m.OnUpdateClicked());
    m.OnNoDevice();
    EXPECT_EQ(kNoKeyboardText, m.View().mainText);
    EXPECT_TRUE(m.View().warningVisible);
    m.OnDeviceFound();
    EXPECT_EQ(kAvailableText, m.View().mainText);

    // The end of a run is not replaced by the notice.
    m.OnFailed("The keyboard was disconnected.");
    m.OnNoDevice();
    EXPECT_EQ("The keyboard was disconnected.", m.View().mainText);
    DialogModel done(false);
    done.OnDeviceFound();
    done.OnCompleted();
    done.OnNoDevice();
    EXPECT_EQ(kCompletedText, done.View().mainText);
    EXPECT_TRUE(done.View().buttonEnabled);
}

// After the click, until the keyboard asks for the firmware, the text says that the tool waits
// for it; once it answers the update runs under the text it was asked for with. The waiting
// notice never replaces the end of a run, and comes to nothing before the click.
TEST(DialogModel, WaitingForTheKeyboardIsSaidUntilItAnswers) {
    DialogModel m(false);
    m.OnDeviceFound();
    m.OnWaitingForKeyboard();  // not asked for yet
    EXPECT_EQ(kAvailableText, m.View().mainText);
    ASSERT_EQ(Click::kRequestUpdate, m.OnUpdateClicked());
    m.OnWaitingForKeyboard();
    EXPECT_EQ(kWaitingText, m.View().mainText);
    EXPECT_TRUE(m.View().warningVisible);
    EXPECT_EQ(0, m.View().progress);
    m.OnProgress(0);
    EXPECT_EQ(kAvailableText, m.View().mainText);
    m.OnProgress(30);
    // A restart after a stall waits again.
    m.OnWaitingForKeyboard();
    EXPECT_EQ(kWaitingText, m.View().mainText);
    m.OnFailed(kNoAnswerText);
    EXPECT_EQ(kNoAnswerText, m.View().mainText);
    EXPECT_EQ("OK", m.View().buttonText);
    EXPECT_TRUE(m.View().buttonEnabled);
    m.OnWaitingForKeyboard();
    EXPECT_EQ(kNoAnswerText, m.View().mainText);
}

TEST(ProgressBar, Geometry) {
    const RECT client{0, 0, 300, 20};
    EXPECT_EQ(152, ProgressBarRect(client, 0, 100, 50).right);  // the share of the full width
    EXPECT_EQ(2, ProgressBarRect(client, 0, 100, 0).left);
    EXPECT_EQ(2, ProgressBarRect(client, 0, 100, 0).right);
    EXPECT_EQ(18, ProgressBarRect(client, 0, 100, 50).bottom);
    EXPECT_EQ(2, ProgressBarRect(client, 5, 5, 5).right);  // empty range: no bar, no division
    EXPECT_EQ(302,
              ProgressBarRect(client, 0, 100, 250).right);  // past the end: clamped to the range
}
