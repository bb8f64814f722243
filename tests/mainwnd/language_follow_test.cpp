// Every text of every device page follows a language switch: with one simulated device of each
// kind connected, the window switched from English to Simplified Chinese shows no text that is
// an English sentence of the language file (labels, list rows, combo items, tips), and back again
// no Chinese one. The texts are read from the controls as they would be drawn.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devices/QuenmarkMouseDevice.h"
#include "platform/core/FileIo.h"
#include "platform/ui/UIEdit.h"
#include "sim/fromtables/SimFromTables.h"
#include "tests/mainwnd/DeviceBarFixture.h"
#include "tests/mainwnd/LanguageTexts.h"
#include "tests/support/EntryAnswers.h"

namespace mainwndtest {
namespace {

// The sentences of one language that the other language says differently: seen after a switch
// to the other language, such a text was left behind.
std::set<std::wstring> OnlyIn(const std::map<std::wstring, std::wstring>& mine,
                              const std::map<std::wstring, std::wstring>& other) {
    std::set<std::wstring> out;
    for (const auto& [key, text] : mine) {
        auto it = other.find(key);
        if (it != other.end() && it->second != text && !text.empty()) {
            out.insert(text);
        }
    }
    // Texts the other language also uses for some key are not the first language's own.
    for (const auto& [key, text] : other) {
        out.erase(text);
    }
    return out;
}

// A control's path of names, for the failure message.
std::string PathOf(CControlUI* c) {
    std::string path;
    for (; c != nullptr; c = c->GetParent()) {
        const std::string name = c->GetName().ToUtf8();
        if (!name.empty()) {
            path = name + (path.empty() ? "" : "/" + path);
        }
    }
    return path;
}

// Every text a control shows or tells: its text, its tip, the tip of an empty edit, the title
// and text of its hover box. Children are walked too (the items of a closed combo are its own).
void Collect(CControlUI* c, std::vector<std::pair<std::string, std::wstring>>& out) {
    const std::string where = PathOf(c) + " [" + CDuiString(c->GetClass()).ToUtf8() + "]";
    for (const CDuiString& t :
         {c->GetText(), c->GetToolTip(), c->GetUserToolTitle(), c->GetUserToolText()}) {
        if (!t.IsEmpty()) {
            out.emplace_back(where, t.str());
        }
    }
    if (auto* edit = dynamic_cast<CEditUI*>(c); edit != nullptr && !edit->GetTipValue().IsEmpty()) {
        out.emplace_back(where + " tip", edit->GetTipValue().str());
    }
    if (auto* box = dynamic_cast<CContainerUI*>(c)) {
        for (int i = 0; i < box->GetCount(); ++i) {
            Collect(box->GetItemAt(i), out);
        }
    }
}

class LanguageFollow : public DeviceBarTest {
protected:
    // The texts of the window that are sentences of the wrong language.
    std::vector<std::string> LeftBehind(const std::set<std::wstring>& wrong) {
        std::vector<std::pair<std::string, std::wstring>> texts;
        Collect(pm()->GetRoot(), texts);
        std::vector<std::string> out;
        for (const auto& [where, text] : texts) {
            if (wrong.count(text) != 0) {
                out.push_back(where + ": \"" + CDuiString(text).ToUtf8() + "\"");
            }
        }
        return out;
    }
    // The name in the first row of the mouse's list of what its buttons do.
    std::wstring FirstButtonName(devices::CQuenmarkMouseDevice* mouse) {
        auto* list =
            dynamic_cast<CListUI*>(pm()->FindSubControlByName(mouse, L"device_setkeyinfo_list"));
        auto* first = list != nullptr ? dynamic_cast<CContainerUI*>(list->GetItemAt(0)) : nullptr;
        return first != nullptr && first->GetCount() > 0 ? first->GetItemAt(0)->GetText().str()
                                                         : L"<no row>";
    }
    void SwitchTo(int language) {
        Send(mainwnd::WM_LANGUAGE_CHANGED_MSG, static_cast<WPARAM>(language), 0);
        msg::PumpMessages();
        UiDriver::Paint(hwnd());
        ASSERT_EQ(wnd_->GetAppliedLanguage(), language);
    }
};

TEST_F(LanguageFollow, EveryTextOfEveryDevicePageFollowsTheSwitch) {
    OpenWindow();
    // Language.config: Simplified Chinese is entry 0, English entry 1.
    SwitchTo(1);
    std::string why;
    simtables::PlugDefaultDevices(*bus_, &why);
    ASSERT_TRUE(why.empty()) << why;
    Pass();
    // The devices connect on their own threads; the mouse's key list is filled once its key
    // table was read.
    devices::CQuenmarkMouseDevice* mouse = nullptr;
    for (devices::CQuenmarkUSBDevice* d : wnd_->DevicesOf(CMainWnd::kMice)) {
        mouse = dynamic_cast<devices::CQuenmarkMouseDevice*>(d);
    }
    ASSERT_NE(mouse, nullptr);
    auto keyListRows = [&] {
        auto* list =
            dynamic_cast<CListUI*>(pm()->FindSubControlByName(mouse, L"device_setkeyinfo_list"));
        return list != nullptr ? list->GetCount() : 0;
    };
    for (int i = 0; i < 400 && keyListRows() == 0; ++i) {
        UiDriver::Advance(10);
        msg::PumpMessagesFor(5);
    }
    ASSERT_GT(keyListRows(), 0) << "the mouse's key list was never filled";
    entryanswers::AdvanceThenAnswer(500);
    msg::PumpMessages();

    const auto en = LanguageTexts("lan_en.xml");
    const auto cn = LanguageTexts("lan_cn.xml");
    EXPECT_EQ(LeftBehind(OnlyIn(cn, en)), std::vector<std::string>{}) << "Chinese in English";

    SwitchTo(0);
    EXPECT_EQ(LeftBehind(OnlyIn(en, cn)), std::vector<std::string>{}) << "English left in Chinese";
    // The mouse's list of what its buttons do, above all (its rows are made again).
    EXPECT_EQ(FirstButtonName(mouse), cn.at(L"mouse_key_left"));

    SwitchTo(1);
    EXPECT_EQ(LeftBehind(OnlyIn(cn, en)), std::vector<std::string>{}) << "Chinese left in English";
    EXPECT_EQ(FirstButtonName(mouse), en.at(L"mouse_key_left"));
}

}  // namespace
}  // namespace mainwndtest
