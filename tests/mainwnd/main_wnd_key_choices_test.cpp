// Three edges of the key page of a connected simulated keyboard and mouse, met through the main
// window: a function picked alone gives a key no choice made for another key; Restore default of
// one key while another key's edit waits says what went to the device and that the other edit
// waits; the selected key's panel follows a macro deleted under its pending edit.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/mainwnd/KeyPageFixture.h"

namespace {

using namespace mainwndtest;

class KeyChoices : public KeyPageTest {
public:
    // The keys the tests edit: one given a function first, one at its default.
    int SavedKey(CQuenmarkUSBDevice* d) { return d == kb_ ? 7 : 4; }    // F7, the back button
    int PendingKey(CQuenmarkUSBDevice* d) { return d == kb_ ? 8 : 3; }  // F8, the forward button
};

// A function picked for a key that has none of it gives the key nothing: the function's lists
// show no choice, not the one last made for another key, so nothing of it becomes pending and
// Save to device asks for the choice instead of writing one the user never made.
TEST_F(KeyChoices, AFunctionPickedAloneGivesTheKeyNoChoiceMadeForAnotherKey) {
    const struct {
        const char* what;
        bool mouse;
        int function;
        K::Combo list;
        const wchar_t* name;
        int item;  // the other key's choice
    } rows[] = {
        {"keyboard, media", false, K::kFunctionMedia, K::Combo::Media, L"keyset_media_combo",
         kStopRow},
        {"keyboard, system", false, K::kFunctionSystem, K::Combo::System, L"keyset_system_combo",
         1},
        {"keyboard, macro", false, K::kFunctionMacro, K::Combo::Macro, L"keyset_macro_combo", 1},
        {"mouse, media", true, K::kFunctionMedia, K::Combo::Media, L"keyset_media_combo", kStopRow},
        {"mouse, mouse button", true, K::kFunctionMouseKey, K::Combo::MouseKey,
         L"keyset_mousekey_combo", 2},
        {"mouse, resolution step", true, K::kFunctionMouseDpi, K::Combo::MouseDpi,
         L"keyset_mousedpi_combo", 1},
        {"mouse, macro", true, K::kFunctionMacro, K::Combo::Macro, L"keyset_macro_combo", 1},
    };
    for (CQuenmarkUSBDevice* d :
         {static_cast<CQuenmarkUSBDevice*>(kb_), static_cast<CQuenmarkUSBDevice*>(ms_)}) {
        WriteMacros(d, {"M0", "M1"}, 4);
    }
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        CQuenmarkUSBDevice* d = r.mouse ? static_cast<CQuenmarkUSBDevice*>(ms_) : kb_;
        ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
        K* page = CMainWnd::KeyPageOf(d);
        // Another key is given a choice of the function's list.
        ChooseKey(d, SavedKey(d));
        PickFunction(d, r.function);
        Pick(d, r.list, r.name, r.item);
        if (r.function == K::kFunctionMacro) {
            Pick(d, K::Combo::MacroOver, L"keyset_macro_over_combo", 0);
        }
        ASSERT_EQ(page->GetComboIndex(r.list), r.item);
        ASSERT_TRUE(HasPending(d));
        // A key at its default, and only the function picked.
        const int key = PendingKey(d);
        ChooseKey(d, key);
        ASSERT_TRUE(Stored(d, key).SameAssignment(Default(d, key)));
        PickFunction(d, r.function);
        EXPECT_EQ(page->GetComboIndex(r.list), -1) << "the list holds the other key's choice";
        EXPECT_TRUE(Stored(d, key).SameAssignment(Default(d, key))) << "a choice never made";
        ClearReceived();
        Notify(d, L"key_butt_prosave", L"click");
        EXPECT_TRUE(Child(d, L"keyset_write_missing")->IsVisible());
        EXPECT_EQ(CountOpcode(SimOf(d), kOpKeysWrite), 0);
        NotifyNamed(L"key_butt_keycancel", L"click");
        EXPECT_FALSE(HasPending(d));
    }
}

// Restore default of a keyboard key while another key's edit waits writes that key's default
// alone; the page says so, and that the other edit still waits. With nothing else waiting it
// says only that the key is saved.
TEST_F(KeyChoices, RestoringOneKeyWhileAnotherWaitsSaysWhatWentAndWhatWaits) {
    // One key saved to the keyboard as Play/Pause, another made Stop and left waiting.
    ASSERT_NO_FATAL_FAILURE(ShowKeyPage(kb_));
    const int key = SavedKey(kb_);
    SetMedia(kb_, key, kPlayRow);
    ASSERT_NO_FATAL_FAILURE(SaveToDevice(kb_));
    SetMedia(kb_, PendingKey(kb_), kStopRow);
    NotifyNamed(L"key_butt_keysave", L"click");
    ASSERT_TRUE(Child(kb_, L"keyset_write_kept")->IsVisible());
    ChooseKey(kb_, key);
    NotifyNamed(L"key_butt_keydefalut", L"click");
    ASSERT_EQ(InMemory(kb_, key), Bytes(Default(kb_, key)));
    ASSERT_TRUE(HasPending(kb_));
    EXPECT_TRUE(Child(kb_, L"keyset_write_default_done")->IsVisible());
    for (const wchar_t* other :
         {L"keyset_write_done", L"keyset_write_failed", L"keyset_write_kept"}) {
        EXPECT_FALSE(Child(kb_, other)->IsVisible()) << CDuiString(other).ToUtf8();
    }
    EXPECT_TRUE(Pending(kb_)) << "Save to device still offered for the edit that waits";

    NotifyNamed(L"key_butt_keycancel", L"click");
    ChooseKey(kb_, key);
    NotifyNamed(L"key_butt_keydefalut", L"click");
    EXPECT_TRUE(Child(kb_, L"keyset_write_done")->IsVisible());
    EXPECT_FALSE(Child(kb_, L"keyset_write_default_done")->IsVisible());
}

// The selected key's panel follows a macro deleted under its pending edit, as the picture's
// legends do: on the macro deleted it shows the key's default, on a later macro that macro under
// its new number; each as a click on the key shows it.
TEST_F(KeyChoices, TheSelectedKeysPanelFollowsAMacroDeletedUnderIt) {
    const struct {
        const char* what;
        bool mouse;
        int macro;  // the key's pending macro; the first macro is deleted
        bool backToDefault;
    } rows[] = {
        {"keyboard, on the macro deleted", false, 0, true},
        {"keyboard, on the next macro", false, 1, false},
        {"mouse, on the macro deleted", true, 0, true},
        {"mouse, on the next macro", true, 1, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        CQuenmarkUSBDevice* d = r.mouse ? static_cast<CQuenmarkUSBDevice*>(ms_) : kb_;
        WriteMacros(d, {"M0", "M1"}, 4);
        ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
        K* page = CMainWnd::KeyPageOf(d);
        const int key = PendingKey(d);
        SetMacro(d, key, r.macro);
        ASSERT_EQ(page->GetFunctionItemData(page->GetFunctionIndex()), K::kFunctionMacro);
        ASSERT_NO_FATAL_FAILURE(DeleteFirstMacro(d));
        const std::array<int, 3> panel = {page->GetFunctionItemData(page->GetFunctionIndex()),
                                          page->GetComboIndex(K::Combo::Macro),
                                          page->GetMacroOverIndex()};
        if (r.backToDefault) {
            EXPECT_EQ(panel[0], K::kFunctionDefault);
        } else {
            EXPECT_EQ(panel[0], K::kFunctionMacro);
            EXPECT_EQ(panel[1], r.macro - 1);
        }
        ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
        ChooseKey(d, key);
        EXPECT_EQ(panel, (std::array<int, 3>{page->GetFunctionItemData(page->GetFunctionIndex()),
                                             page->GetComboIndex(K::Combo::Macro),
                                             page->GetMacroOverIndex()}))
            << "the panel differs from what a click on the key shows";
        NotifyNamed(L"key_butt_keycancel", L"click");
    }
}

}  // namespace
