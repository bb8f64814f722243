// A key edit left pending on the key page of a connected simulated keyboard and mouse reaches
// neither the device nor the profile file by any other way than Save to device. Every path that
// saves a profile or writes keys is taken with an edit pending (each settings page, Restore
// default of another key, a macro deleted, another profile applied, the defaults restored, the
// device pulled and plugged, a new start): the device's memory and the profile file hold the keys
// last written, and the edit is still pending or gone as the path says. A key table the device
// refused part of leaves its keys unknown: Cancel gives it the written keys back (the keyboard's
// table read back when it refuses them), says so when neither works, and a mouse pulled and
// plugged meanwhile gets them at its connection. That holds across a new start too, however the
// program ended: the keyboard's table is read back, the mouse gets the profile's buttons. A macro
// key left pending while another macro is deleted stays pending, renumbered, and reaches neither
// the keyboard nor the file.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "pages/DevicePictureUI.h"
#include "pages/DeviceProfileUI.h"
#include "platform/ui/UIProgress.h"
#include "tests/mainwnd/KeyPageFixture.h"
#include "tests/support/EntryAnswers.h"

namespace {

using namespace mainwndtest;
using Answer = pagetest::BoxAnswerer::Answer;

// Where a picture for a look goes: the folder MAINWND_SHOTS names, else the working folder.
std::string ShotPath(const std::string& name) {
    const char* dir = std::getenv("MAINWND_SHOTS");
    return std::string(dir != nullptr && *dir != 0 ? dir : ".") + "/" + name;
}

// The keys of each device the table uses: one saved to the device first, one left pending.
constexpr int kKeyboardSaved = 7;    // F7
constexpr int kKeyboardPending = 8;  // F8
constexpr int kMouseSaved = 4;       // back button
constexpr int kMousePending = 3;     // forward button

class KeyEdits : public KeyPageTest {
public:  // the case table acts through these
    int SavedKey(CQuenmarkUSBDevice* d) { return d == kb_ ? kKeyboardSaved : kMouseSaved; }
    int PendingKey(CQuenmarkUSBDevice* d) { return d == kb_ ? kKeyboardPending : kMousePending; }

    // The device refuses the chunk of its key table after the one that holds key's entry.
    void RefuseTheChunkAfter(CQuenmarkUSBDevice* d, int key) {
        const int chunk = d->CommandChannel().ChunkSize();
        const int refused = PositionOf(d, key) * 3 / chunk + 1;
        ASSERT_GT(d->CommandChannel().TableSize(), refused * chunk) << "no later chunk";
        sim::SimCommandPort::FaultSpec f;
        f.fault = sim::SimCommandFault::StatusError;
        f.opcode = kOpKeysWrite;
        f.skip = refused;
        SimOf(d).device->InjectFault(f);
    }
    // A member the profile file's entry of the device gets on disk, which the next save of the
    // profile (the entry written whole from memory) takes away.
    void MarkProfileFile(CQuenmarkUSBDevice* d) {
        const std::filesystem::path file = core::ToPath(d->GetProfilePath());
        CJsonFileUtil::ReadState state{};
        Json::Value root = CJsonFileUtil::ReadJsonFileAt(file, state);
        root["Device"][EntryIndex(d)]["not_saved_since"] = true;
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(file, root));
    }
    bool ProfileSavedSinceMarked(CQuenmarkUSBDevice* d) {
        return !ProfileEntry(d).isMember("not_saved_since");
    }
    static Json::ArrayIndex EntryIndex(CQuenmarkUSBDevice* d) {
        return static_cast<Json::ArrayIndex>(
            d->GetDeviceType() == HidKindKeyboard ? d->GetDeviceIndex() : 0);
    }

    // A slider of the device's page moved by a step and let go.
    void MoveSlider(CQuenmarkUSBDevice* d, const wchar_t* name) {
        CControlUI* c = Child(d, name);
        ASSERT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        auto* slider = static_cast<CSliderUI*>(c->GetInterface(L"Slider"));
        ASSERT_NE(slider, nullptr);
        slider->SetValue(slider->GetValue() == slider->GetMinValue() ? slider->GetMinValue() + 1
                                                                     : slider->GetMinValue());
        Notify(d, name, L"valuechanged");
    }
    // An option of the device's page selected by the user (one not selected before).
    void SelectOption(CQuenmarkUSBDevice* d, const wchar_t* name, bool toggle = false) {
        CControlUI* c = Child(d, name);
        ASSERT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        auto* option = static_cast<COptionUI*>(c->GetInterface(L"Option"));
        ASSERT_NE(option, nullptr);
        option->Selected(toggle ? !option->IsSelected() : true, false);
        Notify(d, name, L"selectchanged");
    }
    // The window ended as Exit ends it and a new one started on the same folders and devices;
    // whileEnded, when given, runs between the two.
    void Restart(const std::function<void()>& whileEnded = nullptr) {
        wnd_->onAction = nullptr;
        Close();
        // The quit the window's end posts is for the program's loop, which this test has not:
        // it is spent here, or the next message box's loop would end on it unanswered.
        msg::RunModalLoop([] { return true; });
        if (whileEnded) {
            whileEnded();
        }
        OpenWindow();
        watch_.firstPass = true;
        Pass();
        entryanswers::AdvanceThenAnswer(500);
        kb_ = dynamic_cast<CQuenmarkKeyboardDevice*>(Connected(CMainWnd::kKeyboards));
        ms_ = dynamic_cast<CQuenmarkMouseDevice*>(Connected(CMainWnd::kMice));
        ASSERT_NE(kb_, nullptr);
        ASSERT_NE(ms_, nullptr);
    }
    // The device's page shown on its key page, one key saved to the device (Play/Pause, or the
    // first of two macros) and another made Stop and applied: pending, as the page says.
    void SaveOneKeyAndLeaveAnotherPending(CQuenmarkUSBDevice* d, bool savedOnMacro) {
        ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
        if (savedOnMacro) {
            WriteMacros(d, {"M0", "M1"}, 4);
            SetMacro(d, SavedKey(d), 0);
        } else {
            SetMedia(d, SavedKey(d), kPlayRow);
        }
        ASSERT_NO_FATAL_FAILURE(SaveToDevice(d));
        SetMedia(d, PendingKey(d), kStopRow);
        NotifyNamed(L"key_butt_keysave", L"click");
        ASSERT_TRUE(Child(d, L"keyset_write_kept")->IsVisible())
            << "Apply says the edit waits for Save to device";
        ASSERT_TRUE(HasPending(d));
        ASSERT_TRUE(Pending(d));
    }
    // Apply, Cancel or Save to device can be clicked on the device's key page.
    bool Offered(CQuenmarkUSBDevice* d) {
        for (const wchar_t* name :
             {L"key_butt_keysave", L"key_butt_keycancel", L"key_butt_prosave"}) {
            if (Child(d, name)->IsEnabled()) {
                return true;
            }
        }
        return false;
    }
    // The device's memory and its profile file hold the written keys, and never the edit.
    void ExpectOnlyWrittenKeys(CQuenmarkUSBDevice* d) {
        for (int key : {SavedKey(d), PendingKey(d)}) {
            SCOPED_TRACE("key " + std::to_string(key));
            const KeyAssignment written = Written(d, key);
            EXPECT_EQ(FileAssignment(d, key), written.Pack());
            if (written.Type != kKeyTypeMacro) {  // a macro key names its place on the wire
                EXPECT_EQ(InMemory(d, key), Bytes(written));
            }
        }
        EXPECT_FALSE(Written(d, PendingKey(d)).SameAssignment(kStop));
        EXPECT_NE(InMemory(d, PendingKey(d)), Bytes(kStop));
    }
};

// Every path that saves a profile or writes keys, with an edit pending on the keyboard or the
// mouse: what it saves and writes, and what becomes of the edit and of the key saved before.
TEST_F(KeyEdits, EveryOtherSaveOrWriteKeepsTheWrittenKeysAndTheEditPendingOrGone) {
    enum class Saves { Yes, No, Either };
    struct Row {
        const char* what;
        bool mouse;
        std::function<void(KeyEdits&, CQuenmarkUSBDevice*)> act;
        Saves saves;        // the profile file is saved by the path
        bool writesKeys;    // the key table is written by the path
        bool stillPending;  // the edit is pending afterwards (else gone)
        bool savedKeyKept;  // the key saved before keeps its function (else its default)
        bool savedOnMacro = false;
    };
    using T = KeyEdits;
    using D = CQuenmarkUSBDevice*;
    const Row rows[] = {
        {"keyboard, lighting page: brightness", false,
         [](T& t, D d) { t.MoveSlider(d, L"deng_light_slider"); }, Saves::Yes, false, true, true},
        {"keyboard, system page: polling rate", false,
         [](T& t, D d) {
             auto* kb = static_cast<CQuenmarkKeyboardDevice*>(d);
             t.SelectOption(d, kb->GetSystemStages().PollingRate == 1 ? L"polling_rate_option_1"
                                                                      : L"polling_rate_option_2");
         },
         Saves::Yes, false, true, true},
        {"keyboard, system page: repeat delay", false,
         [](T& t, D d) {
             auto* kb = static_cast<CQuenmarkKeyboardDevice*>(d);
             t.SelectOption(d, kb->GetSystemStages().RepeatDelay == 2 ? L"repeat_delay_check_1"
                                                                      : L"repeat_delay_check_2");
         },
         Saves::Yes, false, true, true},
        {"keyboard, system page: the Windows key lock", false,
         [](T& t, D d) { t.SelectOption(d, L"winlockflag_option", true); }, Saves::Yes, false, true,
         true},
        {"keyboard, its settings read after a change of its own", false,
         [](T&, D d) { d->ReadDeviceSettings(); }, Saves::Yes, false, true, true},
        {"keyboard, key page: Restore default of the key saved", false,
         [](T& t, D d) {
             t.ChooseKey(d, t.SavedKey(d));
             t.NotifyNamed(L"key_butt_keydefalut", L"click");
         },
         Saves::Yes, true, true, false},
        {"keyboard, macro page: the macro of the key saved deleted", false,
         [](T& t, D d) { t.DeleteFirstMacro(d); }, Saves::Yes, true, true, false, true},
        {"keyboard, profile bar: another profile applied", false,
         [](T& t, D d) { t.ApplyOtherProfile(d); }, Saves::Either, true, false, false},
        {"keyboard, profile bar: the defaults restored", false,
         [](T& t, D d) {
             t.boxes_.AnswerNext(Answer::Confirm);
             t.Notify(d, L"device_reset_btn", L"click");
         },
         Saves::Yes, true, false, false},
        {"keyboard, the factory profile loaded", false,
         [](T& t, D) {
             t.boxes_.AnswerNext(Answer::Confirm);
             t.NotifyNamed(L"default_btn", L"click");
         },
         Saves::Yes, true, false, false},
        {"keyboard, pulled and plugged", false, [](T& t, D d) { t.PullAndPlug(d); }, Saves::Either,
         false, false, true},
        {"mouse, lighting page: brightness", true,
         [](T& t, D d) { t.MoveSlider(d, L"deng_light_slider"); }, Saves::Yes, false, true, true},
        {"mouse, settings page: report rate", true,
         [](T& t, D d) {
             auto* ms = static_cast<CQuenmarkMouseDevice*>(d);
             t.SelectOption(d, ms->GetSystemStages().ReportRate == 2 ? L"polling_rate_option_1"
                                                                     : L"polling_rate_option_2");
         },
         Saves::Yes, false, true, true},
        {"mouse, settings page: a resolution stage switched", true,
         [](T& t, D d) { t.SelectOption(d, L"DPI_enable_check_1", true); }, Saves::Yes, false, true,
         true},
        {"mouse, settings page: double-click speed", true,
         [](T& t, D d) { t.MoveSlider(d, L"double_click_slider"); }, Saves::Yes, false, true, true},
        {"mouse, its settings read", true, [](T&, D d) { d->ReadDeviceSettings(); }, Saves::Yes,
         false, true, true},
        {"mouse, macro page: the macro of the button saved deleted", true,
         [](T& t, D d) { t.DeleteFirstMacro(d); }, Saves::Yes, true, true, false, true},
        {"mouse, profile bar: another profile applied", true,
         [](T& t, D d) { t.ApplyOtherProfile(d); }, Saves::Either, true, false, false},
        {"mouse, profile bar: the defaults restored", true,
         [](T& t, D d) {
             t.boxes_.AnswerNext(Answer::Confirm);
             t.Notify(d, L"device_reset_btn", L"click");
         },
         Saves::Yes, true, false, false},
        {"mouse, pulled and plugged", true, [](T& t, D d) { t.PullAndPlug(d); }, Saves::Either,
         false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CQuenmarkUSBDevice* d = r.mouse ? static_cast<CQuenmarkUSBDevice*>(ms_) : kb_;
        ASSERT_NO_FATAL_FAILURE(SaveOneKeyAndLeaveAnotherPending(d, r.savedOnMacro));
        const KeyAssignment saved = Stored(d, SavedKey(d));
        ASSERT_NO_FATAL_FAILURE(MarkProfileFile(d));
        ClearReceived();

        ASSERT_NO_FATAL_FAILURE(r.act(*this, d));
        msg::PumpMessages();

        if (r.saves != Saves::Either) {
            EXPECT_EQ(ProfileSavedSinceMarked(d), r.saves == Saves::Yes);
        }
        EXPECT_EQ(CountOpcode(SimOf(d), kOpKeysWrite) > 0, r.writesKeys);
        ExpectOnlyWrittenKeys(d);
        EXPECT_FALSE(Unknown(d));
        const KeyAssignment savedNow = Written(d, SavedKey(d));
        EXPECT_TRUE(r.savedKeyKept ? savedNow.SameAssignment(saved)
                                   : savedNow.SameAssignment(Default(d, SavedKey(d))));
        EXPECT_EQ(HasPending(d), r.stillPending);
        const KeyAssignment shown = Stored(d, PendingKey(d));
        EXPECT_TRUE(r.stillPending ? shown.SameAssignment(kStop)
                                   : shown.SameAssignment(Written(d, PendingKey(d))));
        if (r.stillPending) {
            // Cancel drops it as the page said: nothing reaches the device or the file.
            ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
            ClearReceived();
            NotifyNamed(L"key_butt_keycancel", L"click");
            EXPECT_FALSE(HasPending(d));
            EXPECT_FALSE(Pending(d));
            EXPECT_EQ(CountOpcode(SimOf(d), kOpKeysWrite), 0);
            ExpectOnlyWrittenKeys(d);
        }
    }
    EXPECT_TRUE(boxes_.unanswered == 0);

    // A new start (Exit, then the program again): on both devices the edit is gone, and the keys
    // shown are those the device holds.
    ASSERT_NO_FATAL_FAILURE(SaveOneKeyAndLeaveAnotherPending(kb_, false));
    ASSERT_NO_FATAL_FAILURE(SaveOneKeyAndLeaveAnotherPending(ms_, false));
    ASSERT_NO_FATAL_FAILURE(Restart());
    for (CQuenmarkUSBDevice* d :
         {static_cast<CQuenmarkUSBDevice*>(kb_), static_cast<CQuenmarkUSBDevice*>(ms_)}) {
        SCOPED_TRACE(d == kb_ ? "keyboard after a new start" : "mouse after a new start");
        EXPECT_FALSE(HasPending(d));
        ExpectOnlyWrittenKeys(d);
        EXPECT_TRUE(Written(d, SavedKey(d)).SameAssignment(kPlay));
        EXPECT_TRUE(Stored(d, PendingKey(d)).SameAssignment(Default(d, PendingKey(d))));
        ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
        EXPECT_FALSE(Pending(d));
    }
}

// Save to device while the keyboard or the mouse refuses a later chunk of its key table: it holds
// the pending edit, which the page calls not saved. What then makes device, key list and profile
// file agree: Cancel writes the written keys back; a keyboard refusing that gives its table to be
// read back; one refusing that too, and a mouse refusing the write, are told of and Cancel stays
// offered until it works; a pull and plug reads the keyboard's table and writes the mouse's.
TEST_F(KeyEdits, AKeyTableRefusedPartWayIsMadeToAgreeWithTheListAndTheFile) {
    using T = KeyEdits;
    using D = CQuenmarkUSBDevice*;
    struct Row {
        const char* what;
        bool mouse;
        std::function<void(T&, D)> act;
        bool told;       // the user is told the device's keys are unknown (then it is tried again)
        bool keepsEdit;  // the device's table, read back, holds the edit as the written key
    };
    auto cancel = [](T& t, D) { t.NotifyNamed(L"key_butt_keycancel", L"click"); };
    auto refuse = [](T& t, D d, std::initializer_list<int> opcodes) {
        for (int op : opcodes) {
            t.SimOf(d).device->InjectFault(sim::SimCommandFault::StatusError, 100, op);
        }
    };
    const Row rows[] = {
        {"keyboard, Cancel", false, cancel, false, false},
        {"keyboard, Cancel while it refuses its table again: read back", false,
         [&](T& t, D d) {
             refuse(t, d, {kOpKeysWrite});
             cancel(t, d);
         },
         false, true},
        {"keyboard, Cancel while it refuses its table and its reading", false,
         [&](T& t, D d) {
             refuse(t, d, {kOpKeysWrite, 0x08});
             cancel(t, d);
         },
         true, false},
        {"keyboard, pulled and plugged: its table read", false, [](T& t, D d) { t.PullAndPlug(d); },
         false, true},
        {"mouse, Cancel", true, cancel, false, false},
        {"mouse, Cancel while it refuses its table again", true,
         [&](T& t, D d) {
             refuse(t, d, {kOpKeysWrite});
             cancel(t, d);
         },
         true, false},
        {"mouse, pulled and plugged: its table written", true, [](T& t, D d) { t.PullAndPlug(d); },
         false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CQuenmarkUSBDevice* d = r.mouse ? static_cast<CQuenmarkUSBDevice*>(ms_) : kb_;
        const int key = PendingKey(d);
        ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
        SetMedia(d, key, kStopRow);
        ASSERT_NO_FATAL_FAILURE(RefuseTheChunkAfter(d, key));
        Notify(d, L"key_butt_prosave", L"click");
        SimOf(d).device->ClearFaults();
        ASSERT_TRUE(Child(d, L"keyset_write_refused")->IsVisible());
        ASSERT_EQ(InMemory(d, key), Bytes(kStop)) << "the device holds the edit";
        ASSERT_TRUE(Unknown(d));
        ASSERT_TRUE(Written(d, key).SameAssignment(Default(d, key)));
        ASSERT_EQ(FileAssignment(d, key), Default(d, key).Pack());

        BoxCounter boxes;
        boxes.Arm();
        ASSERT_NO_FATAL_FAILURE(r.act(*this, d));
        msg::PumpMessages();
        SimOf(d).device->ClearFaults();
        if (r.told) {
            EXPECT_EQ(boxes.texts, std::vector<std::wstring>{Text(L"keyset_keys_unknown_text")});
            EXPECT_TRUE(Unknown(d));
            EXPECT_TRUE(Pending(d)) << "Cancel stays offered";
            // It answers again: the next Cancel puts the written keys back.
            NotifyNamed(L"key_butt_keycancel", L"click");
        } else {
            EXPECT_TRUE(boxes.texts.empty());
        }
        // Device, key list and profile file agree: on the written key, or, read back from the
        // keyboard, on the edit it holds.
        const KeyAssignment want = r.keepsEdit ? kStop : Default(d, key);
        EXPECT_FALSE(Unknown(d));
        EXPECT_FALSE(HasPending(d));
        EXPECT_EQ(InMemory(d, key), Bytes(want));
        EXPECT_TRUE(Written(d, key).SameAssignment(want));
        EXPECT_TRUE(Stored(d, key).SameAssignment(want));
        EXPECT_EQ(FileAssignment(d, key), want.Pack());
        if (r.keepsEdit) {
            // Back to the key's own function for the next row.
            ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
            ChooseKey(d, key);
            NotifyNamed(L"key_butt_keydefalut", L"click");
            ASSERT_EQ(InMemory(d, key), Bytes(Default(d, key)));
        }
    }
}

// Apply, Cancel and Save to device are offered while an edit waits (or the device's keys are
// unknown), and only then: on the keyboard and the mouse, a single key edit left pending on a
// macro, then every way that edit can go or stay. When it goes, nothing is left to offer.
TEST_F(KeyEdits, TheKeyPagesButtonsFollowWhatIsPending) {
    using T = KeyEdits;
    using D = CQuenmarkUSBDevice*;
    struct Row {
        const char* what;
        bool mouse;
        int macro;  // the pending edit's macro (of two)
        std::function<void(T&, D)> act;
        bool stillPending;
    };
    auto deleteFirst = [](T& t, D d) { t.DeleteFirstMacro(d); };
    auto applyOther = [](T& t, D d) { t.ApplyOtherProfile(d); };
    auto restoreDefaults = [](T& t, D d) {
        t.boxes_.AnswerNext(Answer::Confirm);
        t.Notify(d, L"device_reset_btn", L"click");
    };
    auto factory = [](T& t, D) {
        t.boxes_.AnswerNext(Answer::Confirm);
        t.NotifyNamed(L"default_btn", L"click");
    };
    auto pullAndPlug = [](T& t, D d) { t.PullAndPlug(d); };
    auto cancel = [](T& t, D) { t.NotifyNamed(L"key_butt_keycancel", L"click"); };
    const Row rows[] = {
        {"keyboard, its macro deleted", false, 0, deleteFirst, false},
        {"keyboard, an earlier macro deleted: renumbered", false, 1, deleteFirst, true},
        {"keyboard, another profile applied", false, 0, applyOther, false},
        {"keyboard, the defaults restored", false, 0, restoreDefaults, false},
        {"keyboard, the factory profile loaded", false, 0, factory, false},
        {"keyboard, pulled and plugged", false, 0, pullAndPlug, false},
        {"keyboard, cancelled", false, 0, cancel, false},
        {"mouse, its macro deleted", true, 0, deleteFirst, false},
        {"mouse, an earlier macro deleted: renumbered", true, 1, deleteFirst, true},
        {"mouse, another profile applied", true, 0, applyOther, false},
        {"mouse, the defaults restored", true, 0, restoreDefaults, false},
        {"mouse, pulled and plugged", true, 0, pullAndPlug, false},
        {"mouse, cancelled", true, 0, cancel, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CQuenmarkUSBDevice* d = r.mouse ? static_cast<CQuenmarkUSBDevice*>(ms_) : kb_;
        WriteMacros(d, {"M0", "M1"}, 4);
        ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
        SetMacro(d, PendingKey(d), r.macro);
        NotifyNamed(L"key_butt_keysave", L"click");
        ASSERT_TRUE(HasPending(d));
        ASSERT_TRUE(Offered(d));

        ASSERT_NO_FATAL_FAILURE(r.act(*this, d));
        msg::PumpMessages();
        EXPECT_EQ(HasPending(d), r.stillPending);
        EXPECT_FALSE(Unknown(d));
        EXPECT_EQ(Offered(d), r.stillPending) << "the buttons follow what is pending";
        if (HasPending(d)) {
            NotifyNamed(L"key_butt_keycancel", L"click");
        }
        ASSERT_FALSE(Offered(d));
    }
    EXPECT_EQ(boxes_.unanswered, 0);
}

// A macro whose actions were edited after a key on it was written waits for Save to device as an
// edit does: another macro deleted (no key changes) leaves it offered; Save to device writes it,
// and then nothing is left to offer.
TEST_F(KeyEdits, AnEditedMacroStaysOfferedWhenAnotherMacroIsDeleted) {
    WriteMacros(kb_, {"M0", "M1"}, 4);
    ASSERT_NO_FATAL_FAILURE(ShowKeyPage(kb_));
    SetMacro(kb_, SavedKey(kb_), 0);
    ASSERT_NO_FATAL_FAILURE(SaveToDevice(kb_));
    ASSERT_FALSE(Offered(kb_));
    const std::vector<std::uint8_t> macrosBefore = keyboard_.device->Memory().macros;

    // M0's actions all removed on the macro page, then M1 deleted.
    macro::CMacroControlUI* page = CMainWnd::MacroPageOf(kb_);
    page->SelectMacroByIndex(0);
    if (auto* left = dynamic_cast<CListUI*>(Child(kb_, L"macro_name_list_left"))) {
        left->SelectItem(0, false);
    }
    NotifyNamed(L"macro_btn_deleteall", L"click");
    ASSERT_TRUE(Offered(kb_)) << "the edited macro waits for Save to device";
    if (auto* left = dynamic_cast<CListUI*>(Child(kb_, L"macro_name_list_left"))) {
        left->SelectItem(1, false);
    }
    page->SelectMacroByIndex(1);
    BoxCounter boxes;
    boxes.Arm();
    NotifyNamed(L"macro_btn_name_sub_lift", L"click");
    msg::PumpMessages();
    ASSERT_EQ(boxes.texts.size(), 1u) << "the question";
    ASSERT_EQ(CMainWnd::KeyPageOf(kb_)->GetMacroCount(), 1) << "M1 deleted";
    EXPECT_FALSE(HasPending(kb_));
    EXPECT_TRUE(Offered(kb_)) << "the edited macro still waits";

    ClearReceived();
    Notify(kb_, L"key_butt_prosave", L"click");
    EXPECT_GT(CountOpcode(keyboard_, kOpMacrosWrite), 0);
    EXPECT_NE(keyboard_.device->Memory().macros, macrosBefore) << "the edited macro written";
    EXPECT_FALSE(Offered(kb_));
}

// Save to device that the keyboard or the mouse does not take says why: "refused" when the device
// answered a command of the write with an error status (0xFF or 0xFE), "did not answer" when a
// command went unanswered or the receiver said the device is out of reach. Never "saved".
TEST_F(KeyEdits, TheNoteOfASaveNotTakenTellsARefusalFromNoAnswer) {
    struct Row {
        const char* what;
        bool mouse;
        bool onMacro;  // the key is given a macro, so the write sends the macros first
        sim::SimCommandFault fault;
        std::uint8_t opcode;
        const wchar_t* note;
    };
    using F = sim::SimCommandFault;
    const wchar_t* const refused = L"keyset_write_refused";
    const wchar_t* const unanswered = L"keyset_write_failed";
    const Row rows[] = {
        {"keyboard, its key table refused", false, false, F::StatusError, kOpKeysWrite, refused},
        {"keyboard, busy", false, false, F::StatusBusy, kOpKeysWrite, refused},
        {"keyboard, its key table unanswered", false, false, F::NoReply, kOpKeysWrite, unanswered},
        {"keyboard, its macros refused", false, true, F::StatusError, kOpMacrosWrite, refused},
        {"mouse, its button table refused", true, false, F::StatusError, kOpKeysWrite, refused},
        {"mouse, busy", true, false, F::StatusBusy, kOpKeysWrite, refused},
        {"mouse, its button table unanswered", true, false, F::NoReply, kOpKeysWrite, unanswered},
        {"mouse, out of reach of its receiver", true, false, F::Offline, kOpKeysWrite, unanswered},
        {"mouse, its macros refused", true, true, F::StatusError, kOpMacrosWrite, refused},
        {"mouse, its macros unanswered", true, true, F::NoReply, kOpMacrosWrite, unanswered},
    };
    CHidCommandChannel::Timeouts quick;
    quick.wired = 100;
    quick.receiver = 100;
    quick.receiverShort = 50;
    kb_->CommandChannel().SetTimeouts(quick);
    ms_->CommandChannel().SetTimeouts(quick);
    WriteMacros(kb_, {"M0"}, 4);
    WriteMacros(ms_, {"M0"}, 4);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CQuenmarkUSBDevice* d = r.mouse ? static_cast<CQuenmarkUSBDevice*>(ms_) : kb_;
        ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
        if (r.onMacro) {
            SetMacro(d, PendingKey(d), 0);
        } else {
            SetMedia(d, PendingKey(d), kStopRow);
        }
        SimOf(d).device->InjectFault(r.fault, 100, r.opcode);
        ClearReceived();
        BoxCounter boxes;  // the macros' own message, when they fail
        boxes.Arm();
        Notify(d, L"key_butt_prosave", L"click");
        msg::PumpMessages();
        SimOf(d).device->ClearFaults();
        EXPECT_GT(CountOpcode(SimOf(d), r.opcode), 0) << "the write was tried";
        for (const wchar_t* note : {L"keyset_write_done", refused, unanswered}) {
            EXPECT_EQ(Child(d, note)->IsVisible(), note == r.note) << CDuiString(note).ToUtf8();
        }
        NotifyNamed(L"key_butt_keycancel", L"click");
        msg::PumpMessages();
        ASSERT_FALSE(Pending(d));
    }
    // Both notes fit their place in either language: the page as shown, saved for a look.
    for (int language : {0, 1}) {
        Send(mainwnd::WM_LANGUAGE_CHANGED_MSG, language);
        ASSERT_NO_FATAL_FAILURE(ShowKeyPage(kb_));
        SetMedia(kb_, PendingKey(kb_), kStopRow);
        keyboard_.device->InjectFault(F::StatusError, 100, kOpKeysWrite);
        Notify(kb_, L"key_butt_prosave", L"click");
        keyboard_.device->ClearFaults();
        ASSERT_TRUE(Child(kb_, refused)->IsVisible());
        UiDriver::Paint(hwnd());
        EXPECT_TRUE(UiDriver::SavePng(
            hwnd(), ShotPath("key_write_refused_" + std::to_string(language) + ".png")));
        NotifyNamed(L"key_butt_keycancel", L"click");
    }
}

// The user's data and settings folders as they were at one moment: the files a program killed
// then (kill -9, the power gone) leaves.
class FilesAt {
public:
    explicit FilesAt(std::filesystem::path xdg) : xdg_(std::move(xdg)), copy_(xdg_ / "files-at") {}
    void Take() {
        std::error_code ec;
        std::filesystem::remove_all(copy_, ec);
        bool copied = true;
        for (const char* folder : kFolders) {
            ec.clear();
            std::filesystem::create_directories(copy_ / folder, ec);
            std::filesystem::copy(xdg_ / folder, copy_ / folder,
                                  std::filesystem::copy_options::recursive, ec);
            copied = copied && !ec;
        }
        taken_ = copied;
    }
    bool Taken() const { return taken_; }
    // The folders become the copy again.
    void Restore() const {
        std::error_code ec;
        for (const char* folder : kFolders) {
            std::filesystem::remove_all(xdg_ / folder, ec);
            std::filesystem::copy(copy_ / folder, xdg_ / folder,
                                  std::filesystem::copy_options::recursive, ec);
            EXPECT_FALSE(ec) << ec.message();
        }
    }

private:
    static constexpr const char* kFolders[] = {"data", "config"};
    std::filesystem::path xdg_, copy_;
    bool taken_ = false;
};

// Save to device while the keyboard or the mouse refuses a later chunk of its key table (it holds
// the edit), then a new start: at once; after a Cancel it refused too; after that and a pull and
// plug while it still refuses; with the files a program killed right after the refused write
// leaves; and with those it leaves when killed while the table was on its way (the edit's chunk
// just taken). After the start the device's memory, the written keys, the page and the profile
// file agree, and nothing says the keys are unknown: the keyboard's table is read back (it holds
// the edit), the mouse gets the profile's buttons written whole.
TEST_F(KeyEdits, AKeyTableRefusedPartWayAgreesAfterANewStart) {
    enum class End { Exit, KilledAfter, KilledDuring };
    struct Row {
        const char* what;
        bool mouse;
        bool cancelRefused;  // Cancel while it refuses its table (a keyboard its reading too)
        bool plugged;        // then pulled and plugged while it still refuses
        End end;
    };
    const Row rows[] = {
        {"keyboard, a new start at once", false, false, false, End::Exit},
        {"keyboard, Cancel refused, a new start", false, true, false, End::Exit},
        {"keyboard, Cancel refused, pulled and plugged, a new start", false, true, true, End::Exit},
        {"keyboard, killed after the write, a new start", false, false, false, End::KilledAfter},
        {"keyboard, killed during the write, a new start", false, false, false, End::KilledDuring},
        {"mouse, a new start at once", true, false, false, End::Exit},
        {"mouse, Cancel refused, a new start", true, true, false, End::Exit},
        {"mouse, Cancel refused, pulled and plugged, a new start", true, true, true, End::Exit},
        {"mouse, killed after the write, a new start", true, false, false, End::KilledAfter},
        {"mouse, killed during the write, a new start", true, false, false, End::KilledDuring},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CQuenmarkUSBDevice* d = r.mouse ? static_cast<CQuenmarkUSBDevice*>(ms_) : kb_;
        const int key = PendingKey(d);
        ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
        SetMedia(d, key, kStopRow);
        const int position = PositionOf(d, key);
        ASSERT_NO_FATAL_FAILURE(RefuseTheChunkAfter(d, key));
        FilesAt killed(xdg_.Root());
        if (r.end == End::KilledDuring) {
            // The files as the device takes the chunk that holds the edit.
            const std::array<int, 3> stop = Bytes(kStop);
            SimOf(d).device->SetWriteListener(
                [&killed, position, stop](const sim::SimCommandMemory& m,
                                          sim::SimCommandDevice::MemoryEvent event) {
                    const std::size_t at = static_cast<std::size_t>(position) * 3;
                    if (event == sim::SimCommandDevice::MemoryEvent::Written && !killed.Taken() &&
                        at + 2 < m.keys.size() && m.keys[at] == stop[0] &&
                        m.keys[at + 1] == stop[1] && m.keys[at + 2] == stop[2]) {
                        killed.Take();
                    }
                });
        }
        Notify(d, L"key_butt_prosave", L"click");
        SimOf(d).device->SetWriteListener(nullptr);
        SimOf(d).device->ClearFaults();
        ASSERT_TRUE(Child(d, L"keyset_write_refused")->IsVisible());
        ASSERT_EQ(InMemory(d, key), Bytes(kStop)) << "the device holds the edit";
        ASSERT_TRUE(Unknown(d));
        ASSERT_EQ(FileAssignment(d, key), Default(d, key).Pack());
        if (r.end == End::KilledAfter) {
            killed.Take();
        }
        if (r.end != End::Exit) {
            ASSERT_TRUE(killed.Taken());
        }
        if (r.cancelRefused) {
            SimOf(d).device->InjectFault(sim::SimCommandFault::StatusError, 100, kOpKeysWrite);
            if (!r.mouse) {
                SimOf(d).device->InjectFault(sim::SimCommandFault::StatusError, 100, 0x08);
            }
            BoxCounter boxes;
            boxes.Arm();
            NotifyNamed(L"key_butt_keycancel", L"click");
            msg::PumpMessages();
            EXPECT_EQ(boxes.texts, std::vector<std::wstring>{Text(L"keyset_keys_unknown_text")});
            if (r.plugged) {
                ASSERT_NO_FATAL_FAILURE(PullAndPlug(d));
            }
            ASSERT_TRUE(Unknown(d));
            ASSERT_EQ(InMemory(d, key), Bytes(kStop));
            SimOf(d).device->ClearFaults();
        }

        ASSERT_NO_FATAL_FAILURE(Restart([&] {
            if (r.end != End::Exit) {
                killed.Restore();
            }
        }));
        d = r.mouse ? static_cast<CQuenmarkUSBDevice*>(ms_) : kb_;
        // The keyboard's table read back holds the edit; the mouse gets the profile's buttons.
        const KeyAssignment want = r.mouse ? Default(d, key) : kStop;
        EXPECT_FALSE(Unknown(d));
        EXPECT_FALSE(HasPending(d));
        EXPECT_EQ(InMemory(d, key), Bytes(want));
        EXPECT_TRUE(Written(d, key).SameAssignment(want));
        EXPECT_TRUE(Stored(d, key).SameAssignment(want));
        EXPECT_EQ(FileAssignment(d, key), want.Pack());
        EXPECT_FALSE(ProfileEntry(d).isMember("KeysUnknown"));
        ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
        ChooseKey(d, key);
        EXPECT_TRUE(CMainWnd::KeyPageOf(d)->ReadAssignment().Current.SameAssignment(want));
        EXPECT_FALSE(Pending(d)) << "nothing to cancel or save";
        if (!r.mouse) {
            // Back to the key's own function for the next row.
            NotifyNamed(L"key_butt_keydefalut", L"click");
            ASSERT_EQ(InMemory(d, key), Bytes(Default(d, key)));
        }
    }
}

// A key made Macro#2 and left pending while the first macro is deleted: no key written names a
// macro, so nothing is written; the edit stays pending on Macro#2 under its new number, and goes
// with Cancel. Neither the keyboard's memory nor the profile file ever holds it.
TEST_F(KeyEdits, APendingMacroKeyOutlivesAnotherMacroDeletedAndStillCancels) {
    WriteMacros(kb_, {"Macro#1", "Macro#2"}, 4);
    ASSERT_NO_FATAL_FAILURE(ShowKeyPage(kb_));
    constexpr int kF10 = 10;
    SetMacro(kb_, kF10, 1);
    ASSERT_TRUE(Stored(kb_, kF10).SameAssignment(KeyAssignment{kF10, 0x70, 1, 0}));
    const KeyAssignment def = Default(kb_, kF10);
    ClearReceived();
    ASSERT_NO_FATAL_FAILURE(DeleteFirstMacro(kb_));
    EXPECT_EQ(CountOpcode(keyboard_, kOpKeysWrite), 0);
    EXPECT_EQ(CountOpcode(keyboard_, kOpMacrosWrite), 0);
    EXPECT_EQ(InMemory(kb_, kF10), Bytes(def));
    EXPECT_EQ(FileAssignment(kb_, kF10), def.Pack());
    EXPECT_TRUE(Stored(kb_, kF10).SameAssignment(KeyAssignment{kF10, 0x70, 0, 0}))
        << "still Macro#2, now the first macro";
    EXPECT_EQ(kb_->GetKeyButton(kF10)->GetFunctionText(), CDuiString(L"Macro#2"));
    ASSERT_NO_FATAL_FAILURE(ShowKeyPage(kb_));
    ASSERT_TRUE(Pending(kb_));
    NotifyNamed(L"key_butt_keycancel", L"click");
    EXPECT_TRUE(Stored(kb_, kF10).SameAssignment(def));
    EXPECT_FALSE(HasPending(kb_));
    EXPECT_EQ(InMemory(kb_, kF10), Bytes(def));
    EXPECT_EQ(FileAssignment(kb_, kF10), def.Pack());
}

}  // namespace
