// After a start, the macro page of each device that has macros (the keyboard on its cable and
// behind its receiver, the mouse) shows the first macro's name and actions when the user clicks
// it, though the list selected it while the page was built, before the device was connected or
// shown: the selection made then is shown by the page that made it, whatever device the window
// showed at that moment.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "macro/MacroControlUI.h"
#include "tests/mainwnd/SwitchFixture.h"
#include "tests/support/MacroFiles.h"

namespace mainwndtest {
namespace {

using namespace switching;

class MacroPageAfterStart : public SwitchFixture {
public:
    // The list the user picks macros in: a keyboard's side list, the mouse's page's own.
    const wchar_t* ListName() const {
        return Keyboard() ? L"macro_name_list_left" : L"macro_name_list";
    }
    const wchar_t* NameEdit() const {
        return Keyboard() ? L"macro_edit_macroname_left" : L"macro_edit_macroname";
    }
    CControlUI* Child(const wchar_t* name) { return pages::FindInSubtree(dev_, name); }
};

// Two macros of three and five actions in the device's folder when the program starts.
TEST_P(MacroPageAfterStart, TheFirstMacroClickedAfterAStartShowsItsNameAndActions) {
    const std::filesystem::path folder = core::ToPath(dev_->GetUserDataDir());
    ASSERT_NO_FATAL_FAILURE(Restart([folder] {
        const int counts[] = {3, 5};
        for (std::size_t i = 0; i < 2; ++i) {
            std::vector<MacroEvent> events;
            for (int k = 0; k < counts[i]; ++k) {
                MacroEvent m{};
                m.Type = static_cast<BYTE>(10 | (k % 2 == 0 ? 0x80 : 0));
                m.Code = 0x04;
                m.SetDelay(20);
                events.push_back(m);
            }
            ASSERT_TRUE(testmacros::WriteMacroEvents(folder, i, events));
        }
        ASSERT_TRUE(testmacros::WriteMacroList(folder, {"Macro#1", "Macro#2"}));
    }));
    // The user picks the device on the bar, opens its macro page and clicks the first macro.
    UiDriver::Paint(hwnd());
    devices::CDeviceOptionUI* entry = dev_->GetDeviceOption();
    ASSERT_NE(entry, nullptr);
    UiDriver::Click(hwnd(), UiDriver::CenterOf(entry));
    ASSERT_EQ(wnd_->GetCurrentDevice(), dev_);
    UiDriver::Paint(hwnd());
    CControlUI* tab = Child(L"macro_Op_tab");
    ASSERT_NE(tab, nullptr);
    UiDriver::Click(hwnd(), UiDriver::CenterOf(tab));
    UiDriver::Paint(hwnd());
    auto* list = dynamic_cast<CListUI*>(Child(ListName()));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);
    ASSERT_TRUE(list->IsVisible());
    UiDriver::Click(hwnd(), UiDriver::CenterOf(list->GetItemAt(0)));
    msg::PumpMessages();
    UiDriver::Paint(hwnd());
    EXPECT_EQ(list->GetCurSel(), 0);
    CControlUI* name = Child(NameEdit());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText().ToUtf8(), "Macro#1");
    auto* actions = dynamic_cast<CListUI*>(Child(L"macro_action_list"));
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->GetCount(), 3) << "the first macro's actions";
}

INSTANTIATE_TEST_SUITE_P(Devices, MacroPageAfterStart,
                         ::testing::Values(Kind::KeyboardCable, Kind::KeyboardReceiver,
                                           Kind::Mouse),
                         KindName);

}  // namespace
}  // namespace mainwndtest
