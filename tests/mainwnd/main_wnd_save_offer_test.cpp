// Apply, Cancel and Save to device on the key page of a connected simulated keyboard and mouse are
// offered exactly while something waits to be written: a key edit, or a macro a key names that
// the device holds otherwise. Every way of making or removing such a thing is taken from a device
// that holds its keys and their macros: a macro named by no key or by a key recorded, edited,
// edited back or deleted, a key edit made and set back, Cancel, another profile applied, the
// defaults restored, the factory profile loaded, the device pulled and plugged. Then Save to
// device is clicked: while offered it writes the keys and the macros they name into the device's
// memory; otherwise it writes nothing and says nothing.
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "devices/KeyLists.h"
#include "devices/MacroBlock.h"
#include "platform/input/ScriptedInput.h"
#include "tests/mainwnd/KeyPageFixture.h"

namespace {

using namespace mainwndtest;
using Answer = pagetest::BoxAnswerer::Answer;

// The key of each device the keys of the device name a macro with, and the one left pending.
constexpr int kKeyboardSaved = 7;     // F7
constexpr int kKeyboardPending = 11;  // F11
constexpr int kMouseSaved = 4;        // back button
constexpr int kMousePending = 3;      // forward button

constexpr const wchar_t* kButtons[] = {L"key_butt_keysave", L"key_butt_keycancel",
                                       L"key_butt_prosave"};
constexpr const wchar_t* kNotes[] = {L"keyset_write_done",   L"keyset_write_default_done",
                                     L"keyset_write_failed", L"keyset_write_refused",
                                     L"keyset_write_kept",   L"keyset_write_missing"};

KeyAssignment MacroKey(int key, int macro) {
    return KeyAssignment{static_cast<WORD>(key), 0x70, static_cast<BYTE>(macro), 0};
}

class SaveOffer : public KeyPageTest {
public:  // the case table acts through these
    int SavedKey(CQuenmarkUSBDevice* d) { return d == kb_ ? kKeyboardSaved : kMouseSaved; }
    int PendingKey(CQuenmarkUSBDevice* d) { return d == kb_ ? kKeyboardPending : kMousePending; }
    std::filesystem::path Folder(CQuenmarkUSBDevice* d) {
        return core::ToPath(d->GetUserDataDir());
    }

    // Macros M0 and M1 of four actions; the saved key on M0 and the pending key on its own
    // function, with M0 as the files hold it, on the device: nothing waits.
    void HoldM0OnTheSavedKey(CQuenmarkUSBDevice* d) {
        WriteMacros(d, {"M0", "M1"}, 4);
        ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
        NotifyNamed(L"key_butt_keycancel", L"click");
        std::vector<KeyAssignmentEntry> keys = WrittenOf(d);
        keys[static_cast<std::size_t>(SavedKey(d))].Current = MacroKey(SavedKey(d), 0);
        auto& pending = keys[static_cast<std::size_t>(PendingKey(d))];
        pending.Current = pending.Default;
        if (d == kb_) {
            kb_->SetKeyMap(keys);
            ASSERT_TRUE(kb_->WriteKeyList(0, keys).Whole());
        } else {
            ms_->SetKeyMap(keys);
            ASSERT_TRUE(ms_->WriteKeyList(0, keys).Whole());
        }
        d->SaveProfile();
        wnd_->FollowPendingKeyEdits(d);
        ASSERT_FALSE(CMainWnd::WaitsForDevice(d));
        ASSERT_TRUE(Offered(d) == std::optional<bool>(false)) << "nothing waits at the start";
        ClearReceived();
    }
    // The three buttons' state when they agree; nullopt when they do not.
    std::optional<bool> Offered(CQuenmarkUSBDevice* d) {
        const bool first = Child(d, kButtons[0])->IsEnabled();
        for (const wchar_t* name : kButtons) {
            if (Child(d, name)->IsEnabled() != first) {
                return std::nullopt;
            }
        }
        return first;
    }
    // The macro page's actions on macro `macro`: row 1 moved up (the first press and release
    // swap places), row 0 moved down (back again), or every action deleted.
    void MoveRowUp(CQuenmarkUSBDevice* d, int macro) { MoveRow(d, macro, 1, L"macro_btn_up"); }
    void MoveRowBack(CQuenmarkUSBDevice* d, int macro) { MoveRow(d, macro, 0, L"macro_btn_down"); }
    void MoveRow(CQuenmarkUSBDevice* d, int macro, int row, const wchar_t* button) {
        SelectMacro(d, macro);
        auto* actions = dynamic_cast<CListUI*>(Child(d, L"macro_action_list"));
        ASSERT_NE(actions, nullptr);
        ASSERT_EQ(actions->GetCount(), 4);
        ASSERT_TRUE(actions->SelectItem(row, false, false));
        NotifyNamed(button, L"click");
    }
    void DeleteActions(CQuenmarkUSBDevice* d, int macro) {
        SelectMacro(d, macro);
        NotifyNamed(L"macro_btn_deleteall", L"click");
    }
    // Keys A and B recorded into macro `macro` through the input, with the start and stop
    // buttons.
    void Record(CQuenmarkUSBDevice* d, int macro) {
        SelectMacro(d, macro);
        input::ScriptedInput scripted;
        NotifyNamed(L"macro_btn_starredio", L"click");
        ASSERT_TRUE(wnd_->IsHookActive());
        for (int sc : {SDL_SCANCODE_A, SDL_SCANCODE_B}) {
            scripted.KeyDown(sc);
            UiDriver::Advance(30);
            scripted.KeyUp(sc);
            UiDriver::Advance(30);
        }
        NotifyNamed(L"macro_btn_stopredio", L"click");
        ASSERT_FALSE(wnd_->IsHookActive());
    }
    // The macros the device's memory holds, in the order of its block.
    std::vector<devices::MacroEvents> MemoryMacros(CQuenmarkUSBDevice* d) {
        const std::vector<std::uint8_t> block = SimOf(d).device->Memory().macros;
        devices::MacroBlockHeader header;
        if (!devices::ReadMacroBlockHeader(block.data(), block.size(), header) || !header.magic) {
            return {};
        }
        std::vector<devices::MacroEvents> out;
        for (const auto& m : devices::ParseMacroBlock(block.data(), header.size)) {
            out.push_back(m.value_or(devices::MacroEvents{}));
        }
        return out;
    }
};

// Each way that makes or removes something waiting, on the keyboard and the mouse: the buttons
// after it, and what a click on Save to device then writes.
TEST_F(SaveOffer, TheButtonsAreOfferedExactlyWhileSomethingWaitsAndSaveWritesJustThat) {
    using T = SaveOffer;
    using D = CQuenmarkUSBDevice*;
    struct Row {
        const char* what;
        std::function<void(T&, D)> act;
        bool offered;  // something waits; Save to device writes it
        bool keyboardOnly = false;
    };
    auto cancel = [](T& t, D d) {
        ASSERT_NO_FATAL_FAILURE(t.ShowKeyPage(d));
        t.NotifyNamed(L"key_butt_keycancel", L"click");
    };
    const Row rows[] = {
        {"nothing done", [](T&, D) {}, false},
        {"M1, named by no key, recorded", [](T& t, D d) { t.Record(d, 1); }, false},
        {"M0, named by the saved key, recorded", [](T& t, D d) { t.Record(d, 0); }, true},
        {"M1 edited", [](T& t, D d) { t.MoveRowUp(d, 1); }, false},
        {"M0 edited", [](T& t, D d) { t.MoveRowUp(d, 0); }, true},
        {"M0 edited, then edited back",
         [](T& t, D d) {
             t.MoveRowUp(d, 0);
             t.MoveRowBack(d, 0);
         },
         false},
        {"M0 edited, then Cancel",
         [&](T& t, D d) {
             t.MoveRowUp(d, 0);
             cancel(t, d);
         },
         false},
        {"M0 edited, Cancel, then edited again",
         [&](T& t, D d) {
             t.MoveRowUp(d, 0);
             cancel(t, d);
             t.DeleteActions(d, 0);
         },
         true},
        {"M1 recorded, the pending key made M1, then M1 deleted",
         [](T& t, D d) {
             t.Record(d, 1);
             ASSERT_NO_FATAL_FAILURE(t.ShowKeyPage(d));
             t.SetMacro(d, t.PendingKey(d), 1);
             ASSERT_TRUE(t.Offered(d) == std::optional<bool>(true));
             t.DeleteMacro(d, 1);
         },
         false},
        {"the pending key made M1, then M1 edited",
         [](T& t, D d) {
             ASSERT_NO_FATAL_FAILURE(t.ShowKeyPage(d));
             t.SetMacro(d, t.PendingKey(d), 1);
             t.MoveRowUp(d, 1);
         },
         true},
        {"the saved key made M1, then set back to M0",
         [](T& t, D d) {
             ASSERT_NO_FATAL_FAILURE(t.ShowKeyPage(d));
             t.SetMacro(d, t.SavedKey(d), 1);
             ASSERT_TRUE(t.Offered(d) == std::optional<bool>(true));
             t.SetMacro(d, t.SavedKey(d), 0);
         },
         false},
        {"M0 edited, then M0 deleted",
         [](T& t, D d) {
             t.MoveRowUp(d, 0);
             t.DeleteMacro(d, 0);
         },
         false},
        {"M0 edited, then M1 deleted",
         [](T& t, D d) {
             t.MoveRowUp(d, 0);
             t.DeleteMacro(d, 1);
         },
         true},
        {"M0 edited, then another profile applied",
         [](T& t, D d) {
             t.MoveRowUp(d, 0);
             t.ApplyOtherProfile(d);
         },
         false},
        {"M0 edited, then the defaults restored",
         [](T& t, D d) {
             t.MoveRowUp(d, 0);
             t.boxes_.AnswerNext(Answer::Confirm);
             t.Notify(d, L"device_reset_btn", L"click");
         },
         false},
        {"M0 edited, then the factory profile loaded",
         [](T& t, D d) {
             t.MoveRowUp(d, 0);
             t.boxes_.AnswerNext(Answer::Confirm);
             t.NotifyNamed(L"default_btn", L"click");
         },
         false, true},
        {"M0 edited, then pulled and plugged",
         [](T& t, D d) {
             t.MoveRowUp(d, 0);
             t.PullAndPlug(d);
         },
         false},
        {"M0 edited, then pulled and plugged while the other device is shown",
         [](T& t, D d) {
             t.MoveRowUp(d, 0);
             ASSERT_NO_FATAL_FAILURE(t.ShowKeyPage(d == t.kb_ ? static_cast<D>(t.ms_) : t.kb_));
             t.PullAndPlug(d);
         },
         false},
    };
    for (CQuenmarkUSBDevice* d :
         {static_cast<CQuenmarkUSBDevice*>(kb_), static_cast<CQuenmarkUSBDevice*>(ms_)}) {
        for (const Row& r : rows) {
            if (r.keyboardOnly && d != kb_) {
                continue;
            }
            SCOPED_TRACE(std::string(d == kb_ ? "keyboard, " : "mouse, ") + r.what);
            ASSERT_NO_FATAL_FAILURE(HoldM0OnTheSavedKey(d));
            ASSERT_NO_FATAL_FAILURE(r.act(*this, d));
            msg::PumpMessages();
            // Back on the key page: its buttons say whether something waits.
            ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
            EXPECT_EQ(CMainWnd::WaitsForDevice(d), r.offered);
            EXPECT_TRUE(Offered(d) == std::optional<bool>(r.offered))
                << "the buttons follow what waits";

            ClearReceived();
            Notify(d, L"key_butt_prosave", L"click");
            msg::PumpMessages();
            const bool wrote = CountOpcode(SimOf(d), kOpKeysWrite) > 0;
            EXPECT_EQ(wrote, r.offered) << "Save to device writes exactly what waits";
            if (r.offered) {
                EXPECT_TRUE(Child(d, L"keyset_write_done")->IsVisible());
                const auto named = devices::NamedMacros(WrittenOf(d), Folder(d));
                ASSERT_FALSE(named.empty());
                EXPECT_EQ(MemoryMacros(d), named) << "the device holds the macros as edited";
            } else {
                EXPECT_EQ(CountOpcode(SimOf(d), kOpMacrosWrite), 0);
                for (const wchar_t* note : kNotes) {
                    EXPECT_FALSE(Child(d, note)->IsVisible())
                        << CDuiString(note).ToUtf8() << ": nothing was saved, nothing is said";
                }
            }
            EXPECT_FALSE(HasPending(d));
            EXPECT_FALSE(CMainWnd::WaitsForDevice(d));
            EXPECT_TRUE(Offered(d) == std::optional<bool>(false)) << "nothing is left to offer";
        }
    }
    EXPECT_EQ(boxes_.unanswered, 0);
}

}  // namespace
