// The key assignment page built from its skin: assignments shown and read back function by
// function, the page's edge cases, clamping of typed numbers, unselected combo boxes, the set-up
// calls of the devices, and two pages in one window.
#include <iomanip>

#include "pages/KeySetControlUI.h"
#include "pages/PageDefs.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/platform/ui/StrictSkin.h"

namespace pagetest {
namespace {

using pages::CKeySetControlUI;
using Combo = CKeySetControlUI::Combo;
using Field = CKeySetControlUI::Field;

// Builds an assignment for key index 5 unless another key is given; the tests compare only the
// type, the two values and the key index, through Hex.
KeyAssignment A(BYTE type, BYTE v1, BYTE v2, WORD key = 5) {
    KeyAssignment a;
    a.KeyIndex = key;
    a.Type = type;
    a.Value1 = v1;
    a.Value2 = v2;
    return a;
}

// Formats an assignment as two lowercase hex digits for each byte and the key index in decimal, so
// a failed comparison shows the bytes. For example, A(0x12, 0x21, 0xFD) gives "12 21 fd key 5".
// setw is repeated because it applies only to the next output, and std::dec switches back to
// decimal for the key.
std::string Hex(const KeyAssignment& a) {
    std::ostringstream s;
    s << std::hex << std::setfill('0') << std::setw(2) << int(a.Type) << " " << std::setw(2)
      << int(a.Value1) << " " << std::setw(2) << int(a.Value2) << " key " << std::dec << a.KeyIndex;
    return s.str();
}

// The default of the key the tests edit: the Esc key.
const KeyAssignment kEsc = A(0x20, 0x00, 0x29);

// Hosts one key assignment page built from its skin. Each test starts with no layout name and the
// same three macros.
class KeySetPage : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // Opening the host inside the strict scope lets ExpectNone check that building the page
        // from its skin raised nothing the strict checker records.
        uitest::StrictSkins strict;
        host_ = std::make_unique<PageHost>("<KeySetControlUI/>", 1000, 220);
        ASSERT_TRUE(host_->Open());
        strict.ExpectNone();
        h_ = host_->GetHWND();
        page_ = host_->Find<CKeySetControlUI>(L"KeySetControlItem");
        ASSERT_NE(page_, nullptr);
        page_->InitControls(nullptr);
        // Three macros: the edge-case test relies on macro index 3 equalling this count and so
        // selecting no macro.
        page_->FillMacroCombo({L"Macro#1", L"Macro#2", L"Macro#3"});
        UiDriver::Paint(h_);
    }
    void TearDown() override {
        host_.reset();
        PageTest::TearDown();
    }
    // The function the page shows: the user data of the selected function item, -1 when the
    // editing area is hidden.
    int ShownFunction() {
        CControlUI* area = host_->Find<CControlUI>(L"keyset_layout");
        if (area == nullptr || !area->IsVisible()) {
            return -1;
        }
        // The function combo's item index is not the function number; the item's data gives the
        // number. The tab layout must show the page of that same number.
        const int item = page_->GetFunctionIndex();
        auto* tabs = host_->Find<CTabLayoutUI>(L"function_switch_tablayout");
        const int function = page_->GetFunctionItemData(item);
        EXPECT_EQ(tabs->GetCurSel(), function) << "the tab page follows the function";
        return function;
    }
    bool Visible(const wchar_t* name) {
        // A control that is missing counts as hidden, so a misspelt name reads as not visible
        // rather than failing.
        CControlUI* c = host_->Find<CControlUI>(name);
        return c != nullptr && c->IsVisible();
    }

    std::unique_ptr<PageHost> host_;
    HWND h_ = nullptr;
    CKeySetControlUI* page_ = nullptr;
};

TEST_F(KeySetPage, EveryFunctionIsShownAndReadBack) {
    // shown is given to SetAssignment, function is the number the page must pick, and read is what
    // ReadAssignment must then build. The two differ only for the right-hand modifiers 0x40 and
    // 0x80, which come back as 0x04 and 0x08.
    struct Case {
        KeyAssignment shown;
        int function;
        KeyAssignment read;
    } cases[] = {
        {A(0x10, 0x04, 0), 1, A(0x10, 0x04, 0)},         // middle button
        {A(0x10, 0x08, 0), 1, A(0x10, 0x08, 0)},         // back button
        {A(0x11, 0x35, 0x83), 2, A(0x11, 0x35, 0x83)},   // scroll right 3, delay 3, speed 5
        {A(0x11, 0xF0, 0x07), 2, A(0x11, 0xF0, 0x07)},   // scroll left 7
        {A(0x12, 0x21, 0xFD), 3, A(0x12, 0x21, 0xFD)},   // wheel down 3
        {A(0x12, 0x0F, 0x05), 3, A(0x12, 0x0F, 0x05)},   // wheel up 5
        {A(0x13, 3, 0), 4, A(0x13, 3, 0)},               // DPI cycle
        {A(0x14, 50, 3), 5, A(0x14, 50, 3)},             // rapid fire
        {A(0x20, 0x00, 0x04), 6, A(0x20, 0x00, 0x04)},   // A
        {A(0x20, 0x01, 0x04), 6, A(0x20, 0x01, 0x04)},   // Ctrl+A
        {A(0x20, 0x40, 0x16), 6, A(0x20, 0x04, 0x16)},   // right Alt+S: option 3, read as Alt
        {A(0x20, 0x80, 0x2C), 6, A(0x20, 0x08, 0x2C)},   // right Win+Space
        {A(0x20, 0x10, 0x06), 11, A(0x20, 0x10, 0x06)},  // shortcut row 4 (copy)
        {A(0x20, 0x08, 0x2B), 12, A(0x20, 0x08, 0x2B)},  // extra row 2 (task view)
        {A(0x20, 0x08, 0x08), 12, A(0x20, 0x08, 0x08)},  // extra row 3 (file explorer)
        {A(0x30, 0xE2, 0x00), 7, A(0x30, 0xE2, 0x00)},   // mute
        {A(0x30, 0x83, 0x01), 7, A(0x30, 0x83, 0x01)},   // media player
        {A(0x30, 0x70, 0x00), 12, A(0x30, 0x70, 0x00)},  // screen brightness down
        {A(0x40, 0x02, 0x00), 8, A(0x40, 0x02, 0x00)},   // sleep
        {A(0x70, 1, 2), 9, A(0x70, 1, 2)},               // macro 2, mode 2
        {A(0x71, 2, 7), 9, A(0x71, 2, 7)},               // macro 3, seven times
        {A(0x72, 3, 0), 10, A(0x72, 3, 0)},              // gun 4
        {A(0xA0, 0x0A, 0), 12, A(0xA0, 0x0A, 0)},        // wired key light step
        {A(0xA0, 0x05, 0), 12, A(0xA0, 0x05, 0)},
        {kEsc, 0, kEsc},  // the default: function 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.shown));
        // The default is always kEsc, so only the last case, which equals its default, shows as
        // function 0.
        page_->SetAssignment(KeyAssignmentEntry{c.shown, kEsc});
        EXPECT_EQ(ShownFunction(), c.function);
        const KeyAssignmentEntry read = page_->ReadAssignment();
        EXPECT_EQ(Hex(read.Current), Hex(c.read));
        EXPECT_EQ(read.Default, kEsc);
        // The assignment the page holds matches what it has just read back.
        EXPECT_EQ(page_->GetCurrentAssignment(), read.Current);
    }
}

TEST_F(KeySetPage, ShowingFillsTheControlsOfTheFunction) {
    // Wheel 0x12 with Value1 0x21 and Value2 0xFD: the high nibble 2 is the delay and the low
    // nibble 1 is the speed. 0xFD shows as amount 3 with the wheel combo on item 1, the "wheel
    // down" of the table above.
    page_->SetAssignment(KeyAssignmentEntry{A(0x12, 0x21, 0xFD), kEsc});
    EXPECT_EQ(page_->GetFieldText(Field::WheelDelay), L"2");
    EXPECT_EQ(page_->GetFieldText(Field::WheelSpeed), L"1");
    EXPECT_EQ(page_->GetFieldText(Field::WheelAmount), L"3");
    EXPECT_EQ(page_->GetComboIndex(Combo::MouseWheel), 1);

    // Modifier byte 0x40 shows as option 3, and usage 0x04 shows as the key text "A".
    page_->SetAssignment(KeyAssignmentEntry{A(0x20, 0x40, 0x04), kEsc});
    EXPECT_EQ(page_->GetComboKeyCheck(), 3);
    EXPECT_EQ(page_->GetFieldText(Field::KeyboardText), L"A");

    // Shortcut rows and extra rows are both type 0x20; the modifier and usage pair picks the row,
    // here shortcut item 4 and then extra item 2.
    page_->SetAssignment(KeyAssignmentEntry{A(0x20, 0x10, 0x06), kEsc});
    EXPECT_EQ(page_->GetComboIndex(Combo::Shortcut), 4);
    page_->SetAssignment(KeyAssignmentEntry{A(0x20, 0x08, 0x2B), kEsc});
    EXPECT_EQ(page_->GetComboIndex(Combo::Extra), 2);

    // Type 0x71 puts Value1 2 in the macro combo and Value2 7 in the cycle field, with the repeat
    // combo on item 4 and the cycle row shown. Type 0x70 instead takes Value2 1 as the repeat item
    // and hides the cycle row.
    page_->SetAssignment(KeyAssignmentEntry{A(0x71, 2, 7), kEsc});
    EXPECT_EQ(page_->GetComboIndex(Combo::Macro), 2);
    EXPECT_EQ(page_->GetMacroOverIndex(), 4);
    EXPECT_EQ(page_->GetFieldText(Field::MacroCycle), L"7");
    EXPECT_TRUE(Visible(L"keyset_macro_cycle_layout"));
    page_->SetAssignment(KeyAssignmentEntry{A(0x70, 0, 1), kEsc});
    EXPECT_FALSE(Visible(L"keyset_macro_cycle_layout"));
    EXPECT_EQ(page_->GetMacroOverIndex(), 1);
}

TEST_F(KeySetPage, EdgeCasesOfShowing) {
    // A macro index equal to the macro count selects no macro, in both macro types.
    for (BYTE type : {BYTE{0x70}, BYTE{0x71}}) {
        // Macro index 3 equals the fixture's count of three macros, so no macro item can be
        // selected.
        page_->SetAssignment(KeyAssignmentEntry{A(type, 3, 1), kEsc});
        EXPECT_EQ(ShownFunction(), 9);
        EXPECT_EQ(page_->GetComboIndex(Combo::Macro), -1);
        EXPECT_FALSE(Visible(L"keyset_macro_cycle_layout"));
        // Nothing valid to build: the assignment stays as it was.
        EXPECT_EQ(Hex(page_->ReadAssignment().Current), Hex(A(type, 3, 1)));
    }
    // An assignment equal to the default is function 0 whatever its type.
    const KeyAssignment mute = A(0x30, 0xE2, 0x00);
    // The current assignment equals its own default, so the page picks function 0 even though the
    // type is a media key.
    page_->SetAssignment(KeyAssignmentEntry{mute, mute});
    EXPECT_EQ(ShownFunction(), 0);
    // A key usage no key row names: no modifier, no text, and the page holds an empty key.
    page_->SetAssignment(KeyAssignmentEntry{A(0x20, 0x00, 0x03), kEsc});
    EXPECT_EQ(ShownFunction(), 6);
    EXPECT_EQ(page_->GetComboKeyCheck(), -1);
    EXPECT_TRUE(page_->GetFieldText(Field::KeyboardText).IsEmpty());
    EXPECT_EQ(Hex(page_->GetCurrentAssignment()), Hex(A(0x20, 0, 0)));
    // 0xB0 is a shortcut with none selected; unknown types hide the editing area.
    page_->SetAssignment(KeyAssignmentEntry{A(0xB0, 1, 2), kEsc});
    EXPECT_EQ(ShownFunction(), 11);
    EXPECT_EQ(page_->GetComboIndex(Combo::Shortcut), -1);
    for (const KeyAssignment& odd : {A(0x55, 0, 0), A(0xA0, 0x07, 0), A(0xD0, 0xA2, 4)}) {
        page_->SetAssignment(KeyAssignmentEntry{odd, kEsc});
        EXPECT_EQ(ShownFunction(), -1) << Hex(odd);
    }
}

// The default, not the current assignment, decides: with volume up or down (0xE9, 0xEA) as the
// default, the two release-based repeat items hide, while mute (0xE2) keeps them.
TEST_F(KeySetPage, VolumeKeysHideTheRepeatModesThatNeedARelease) {
    for (BYTE usage : {BYTE{0xE9}, BYTE{0xEA}, BYTE{0xE2}}) {
        const KeyAssignment volume = A(0x30, usage, 0);
        page_->SetAssignment(KeyAssignmentEntry{A(0x70, 0, 0), volume});
        const bool hidden = usage != 0xE2;
        EXPECT_EQ(Visible(L"item_over_release"), !hidden) << std::hex << int(usage);
        EXPECT_EQ(Visible(L"item_over_release_stop"), !hidden) << std::hex << int(usage);
    }
}

TEST_F(KeySetPage, NumbersTypedIntoTheEditsAreClampedAndWrittenBack) {
    // typed goes into one field, and shown and the two values are what the page must then hold.
    // For example, fire interval "3" rises to the floor 10, "300" falls to 255 and "" becomes 10.
    // Count " 42" and "7x" keep their digits. Swing delay 16 clamps to 15 and fills the high
    // nibble, giving 0xF1 with speed 1. Amounts stop at 127 (0x7F), and a wheel amount of 0 rises
    // to 1.
    struct Case {
        int function;
        Field field;
        const wchar_t* typed;
        const wchar_t* shown;
        BYTE value1;
        BYTE value2;
    } cases[] = {
        {5, Field::FireInterval, L"3", L"10", 10, 1},
        {5, Field::FireInterval, L"10", L"10", 10, 1},
        {5, Field::FireInterval, L"300", L"255", 255, 1},
        {5, Field::FireInterval, L"", L"10", 10, 1},
        {5, Field::FireCount, L"999", L"255", 20, 255},
        {5, Field::FireCount, L" 42", L"42", 20, 42},
        {5, Field::FireCount, L"7x", L"7", 20, 7},
        {2, Field::SwingDelay, L"16", L"15", 0xF1, 0x02},
        {2, Field::SwingSpeed, L"99", L"15", 0x0F, 0x02},
        {2, Field::SwingAmount, L"200", L"127", 0x01, 0x7F},
        {3, Field::WheelAmount, L"0", L"1", 0x01, 0x01},
        {3, Field::WheelAmount, L"500", L"127", 0x01, 0x7F},
        {3, Field::WheelDelay, L"abc", L"0", 0x01, 0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << c.function << " typed '"
                                        << CDuiString(c.typed).ToUtf8() << "'");
        // Every case starts from the same known fields: interval 20, count 1, delays 0, speeds 1,
        // amounts 2, and item 0 in both direction combos. That is why an untouched value reads as
        // 20, 1, 0x01 or 0x02.
        page_->SelectComboItem(Combo::Function, page_->FindFunctionItem(c.function));
        page_->SelectComboItem(Combo::MouseSwing, 0);
        page_->SelectComboItem(Combo::MouseWheel, 0);
        page_->SetFieldText(Field::FireInterval, L"20");
        page_->SetFieldText(Field::FireCount, L"1");
        for (Field f : {Field::SwingDelay, Field::WheelDelay}) {
            page_->SetFieldText(f, L"0");
        }
        for (Field f : {Field::SwingSpeed, Field::WheelSpeed}) {
            page_->SetFieldText(f, L"1");
        }
        for (Field f : {Field::SwingAmount, Field::WheelAmount}) {
            page_->SetFieldText(f, L"2");
        }
        page_->SetFieldText(c.field, c.typed);
        const KeyAssignment read = page_->ReadAssignment().Current;
        EXPECT_EQ(page_->GetFieldText(c.field), c.shown);
        EXPECT_EQ(read.Value1, c.value1);
        EXPECT_EQ(read.Value2, c.value2);
    }
}

// Reading must leave the held mute assignment as it was whenever the function, or any one combo
// the chosen function needs, has no selection.
TEST_F(KeySetPage, NothingValidSelectedKeepsTheCurrentAssignment) {
    const KeyAssignment before = A(0x30, 0xE2, 0x00);
    struct Case {
        int function;  // -1: no function item selected
        Combo combo;
    } cases[] = {
        {-1, Combo::Function}, {1, Combo::MouseKey}, {2, Combo::MouseSwing}, {3, Combo::MouseWheel},
        {4, Combo::MouseDpi},  {7, Combo::Media},    {8, Combo::System},     {9, Combo::Macro},
        {9, Combo::MacroOver}, {10, Combo::Gun},     {11, Combo::Shortcut},  {12, Combo::Extra},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "function " << c.function << " combo " << static_cast<int>(c.combo));
        page_->SetAssignment(KeyAssignmentEntry{before, kEsc});
        // Every combo box of the function has a valid choice but the one of the case.
        for (Combo other : {Combo::MouseKey, Combo::MouseSwing, Combo::MouseWheel, Combo::MouseDpi,
                            Combo::Media, Combo::System, Combo::Macro, Combo::MacroOver, Combo::Gun,
                            Combo::Shortcut, Combo::Extra}) {
            // Item 1 is valid in every combo, so only the combo the case clears can make the read
            // fail.
            page_->SelectComboItem(other, 1);
        }
        // With function -1 the case's combo is the function combo itself, so clearing it again
        // leaves no function at all.
        page_->SelectComboItem(Combo::Function,
                               c.function < 0 ? -1 : page_->FindFunctionItem(c.function));
        page_->SelectComboItem(c.combo, -1);
        EXPECT_EQ(Hex(page_->ReadAssignment().Current), Hex(before));
    }
    // With no macro listed at all.
    page_->FillMacroCombo({});
    page_->SetAssignment(KeyAssignmentEntry{before, kEsc});
    page_->SelectComboItem(Combo::Function, page_->FindFunctionItem(9));
    page_->SelectComboItem(Combo::MacroOver, 0);
    EXPECT_EQ(Hex(page_->ReadAssignment().Current), Hex(before));
}

TEST_F(KeySetPage, FunctionZeroAndTheKeyboardKeyFunction) {
    page_->SetAssignment(KeyAssignmentEntry{A(0x30, 0xE2, 0), kEsc});
    // Function 0 reads back as the default, kEsc, whatever was held before.
    page_->SelectComboItem(Combo::Function, page_->FindFunctionItem(0));
    EXPECT_EQ(Hex(page_->ReadAssignment().Current), Hex(kEsc));
    // The keyboard key function: the modifier option and the stored key; an empty key text
    // gives usage 0.
    page_->StoreAssignment(A(0x20, 0x00, 0x16));
    page_->SelectComboItem(Combo::Function, page_->FindFunctionItem(6));
    page_->SetKeyboardText(L"keyboard_key_S");
    EXPECT_EQ(page_->GetFieldText(Field::KeyboardText), L"S");
    page_->SetComboKeyCheck(2);
    EXPECT_EQ(page_->GetComboKeyCheck(), 2);
    EXPECT_EQ(Hex(page_->ReadAssignment().Current), Hex(A(0x20, 0x02, 0x16)));
    page_->SetComboKeyCheck(-1);
    EXPECT_EQ(page_->GetComboKeyCheck(), -1);
    page_->SetKeyboardText(L"");
    EXPECT_EQ(Hex(page_->ReadAssignment().Current), Hex(A(0x20, 0x00, 0x00)));
}

TEST_F(KeySetPage, DeviceSetUp) {
    auto visibleItem = [&](int function) {
        auto* combo = host_->Find<CComboUI>(L"keyset_function_combo");
        return combo->GetItemAt(page_->FindFunctionItem(function))->IsVisible();
    };
    // Mode 2 shows every function. Mode 1 hides functions 4 and 10, the DPI and gun items of the
    // first test's table.
    page_->SetDeviceMode(2);
    for (int f = 0; f < CKeySetControlUI::kFunctionCount; ++f) {
        EXPECT_TRUE(visibleItem(f)) << f;
    }
    page_->SetDeviceMode(1);
    for (int f = 0; f < CKeySetControlUI::kFunctionCount; ++f) {
        EXPECT_EQ(visibleItem(f), f != 4 && f != 10) << f;
    }
    // Item indexes out of range give data -1, and FindFunctionItem returns -1 for function 13,
    // which has no item.
    EXPECT_EQ(page_->GetFunctionItemData(9), 9);
    EXPECT_EQ(page_->GetFunctionItemData(99), -1);
    EXPECT_EQ(page_->FindFunctionItem(13), -1);
    EXPECT_NE(host_->Find<CControlUI>(L"key_set_macro"), nullptr);

    // Layouts: only the wired-only ones swap the key light items.
    page_->SelectFunctionTab(12);
    EXPECT_TRUE(Visible(L"extra_ledbright_de_3Mode"));
    EXPECT_FALSE(Visible(L"extra_ledbright_de_wired"));
    // Matching the layout name is case sensitive: the upper-case name is not taken as wired, so
    // the 3Mode items stay.
    page_->InitControls(L"keyboard_T410_T57_WIRED_US");  // wrong case: not a wired layout
    EXPECT_TRUE(Visible(L"extra_ledbright_in_3Mode"));
    page_->InitControls(L"keyboard_T410_T57_wired_us");
    EXPECT_FALSE(Visible(L"extra_ledbright_de_3Mode"));
    EXPECT_FALSE(Visible(L"extra_ledbright_in_3Mode"));
    EXPECT_TRUE(Visible(L"extra_ledbright_de_wired"));
    EXPECT_TRUE(Visible(L"extra_ledbright_in_wired"));

    // The macro list.
    page_->FillMacroCombo({L"one", L"two"});
    EXPECT_EQ(page_->GetMacroCount(), 2);
    EXPECT_EQ(page_->GetComboIndex(Combo::Macro), -1);
    page_->AddMacroItem(L"three");
    page_->SetMacroItemText(0, L"first");
    page_->SetMacroItemText(1, L"");
    page_->SetMacroItemText(-1, L"none");
    page_->RemoveMacroItem(-1);
    auto* macros = host_->Find<CComboUI>(L"keyset_macro_combo");
    ASSERT_EQ(macros->GetCount(), 3);
    EXPECT_EQ(macros->GetItemAt(0)->GetText(), L"first");
    EXPECT_EQ(macros->GetItemAt(1)->GetText(), L"two");
    // An added item gets the page's fixed macro item height.
    EXPECT_EQ(macros->GetItemAt(2)->GetFixedHeight(), CKeySetControlUI::kMacroItemHeight);
    page_->RemoveMacroItem(1);
    EXPECT_EQ(macros->GetItemAt(1)->GetText(), L"three");

    // Buttons and panels.
    page_->SetButtonsEnabled(true);
    for (const wchar_t* name : {L"key_butt_keysave", L"key_butt_keycancel", L"key_butt_prosave"}) {
        EXPECT_TRUE(host_->Find<CControlUI>(name)->IsEnabled()) << CDuiString(name).ToUtf8();
    }
    EXPECT_TRUE(host_->Find<CControlUI>(L"key_butt_keydefalut")->IsEnabled());
    page_->SetButtonsEnabled(false);
    EXPECT_FALSE(host_->Find<CControlUI>(L"key_butt_keysave")->IsEnabled());
    page_->ShowWheelFunction(true);
    EXPECT_TRUE(Visible(L"idler_wheel_function"));
    page_->ShowKeyInputLayout(true);
    EXPECT_TRUE(Visible(L"keyinput_layout"));
}

TEST_F(KeySetPage, ShowingSendsNoNotification) {
    NotifyRecorder notes(&host_->pm());
    for (const KeyAssignment& a : {A(0x10, 0x01, 0), A(0x20, 0x40, 0x04), A(0x71, 1, 3),
                                   A(0x30, 0xE2, 0), A(0x12, 0x21, 0xFD), kEsc}) {
        page_->SetAssignment(KeyAssignmentEntry{a, kEsc});
    }
    page_->SetComboKeyCheck(4);
    // Showing assignments and setting the modifier option fire no notifications, apart from timer
    // ones, which Summary is given to set aside.
    EXPECT_TRUE(notes.Summary({L"timer"}).empty());
}

TEST_F(KeySetPage, TwoPagesInOneWindowStayApart) {
    // Two copies of the page share one window, so controls with the same name exist twice, and
    // FindInSubtree is used to reach the second page's own.
    PageHost two{"<KeySetControlUI/><KeySetControlUI/>", 1000, 440};
    ASSERT_TRUE(two.Open());
    UiDriver::Paint(two.GetHWND());
    auto* root = two.Find<CContainerUI>(L"root");
    ASSERT_EQ(root->GetCount(), 2);
    auto* first = dynamic_cast<CKeySetControlUI*>(root->GetItemAt(0));
    auto* second = dynamic_cast<CKeySetControlUI*>(root->GetItemAt(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The pages keep apart from the moment they are built, before the devices bind them.
    for (CKeySetControlUI* p : {first, second}) {
        p->FillMacroCombo({L"m"});
    }
    first->SetDeviceMode(1);
    // The first page reads 0x40 back as 0x04, and its mode 1 must not hide the second page's DPI
    // item checked at the end.
    first->SetAssignment(KeyAssignmentEntry{A(0x20, 0x40, 0x04), kEsc});
    second->SetAssignment(KeyAssignmentEntry{A(0x20, 0x02, 0x05), kEsc});
    EXPECT_EQ(first->GetComboKeyCheck(), 3);
    EXPECT_EQ(second->GetComboKeyCheck(), 2);
    EXPECT_EQ(first->GetFieldText(Field::KeyboardText), L"A");
    EXPECT_EQ(second->GetFieldText(Field::KeyboardText), L"B");
    second->SetAssignment(KeyAssignmentEntry{A(0x30, 0xE2, 0), kEsc});
    EXPECT_EQ(first->GetComboIndex(Combo::Function), first->FindFunctionItem(6));
    EXPECT_EQ(second->GetComboIndex(Combo::Function), second->FindFunctionItem(7));
    // After the second page changes, the first page still reads its own keyboard assignment, with
    // the right Alt folded to 0x04.
    EXPECT_EQ(Hex(first->ReadAssignment().Current), Hex(A(0x20, 0x04, 0x04)));
    EXPECT_EQ(Hex(second->ReadAssignment().Current), Hex(A(0x30, 0xE2, 0)));
    second->SetAssignment(KeyAssignmentEntry{A(0x20, 0x08, 0x06), kEsc});
    EXPECT_EQ(first->GetComboKeyCheck(), 3);
    EXPECT_EQ(second->GetComboKeyCheck(), 4);
    // A click on the second page's option is the second page's only.
    UiDriver::Paint(two.GetHWND());
    CControlUI* option = pages::FindInSubtree(second, L"key_ComBox_check_1");
    ASSERT_TRUE(option->IsVisible());
    UiDriver::Click(two.GetHWND(), UiDriver::CenterOf(option));
    EXPECT_EQ(second->GetComboKeyCheck(), 1);
    EXPECT_EQ(first->GetComboKeyCheck(), 3);
    // The device mode of one page leaves the other's items alone.
    auto* combo2 = dynamic_cast<CComboUI*>(pages::FindInSubtree(second, L"keyset_function_combo"));
    EXPECT_TRUE(combo2->GetItemAt(second->FindFunctionItem(4))->IsVisible());
}

}  // namespace
}  // namespace pagetest
