// The main window (headless, product skin, virtual clock, temporary XDG folders) with a simulated
// keyboard of the model and a simulated mouse behind its receiver plugged in: the window's own
// keyboard and mouse objects connect to them through the device watch, as in the program. The
// tests notify controls found below a device's own page, follow the routing through the window's
// route trace, answer message boxes, and read the profile files and the simulated memories back.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "link/JsonFileUtil.h"
#include "macro/MacroControlLeftUI.h"
#include "macro/MacroControlUI.h"
#include "pages/KeySetControlUI.h"
#include "pages/PageDefs.h"
#include "platform/core/Paths.h"
#include "sim/SimKeyboardModel.h"
#include "tests/mainwnd/LightingFixture.h"
#include "tests/mainwnd/ProfileNotices.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/support/EntryAnswers.h"
#include "tests/support/MacroFiles.h"

namespace mainwndtest {

using devices::CQuenmarkKeyboardDevice;
using devices::CQuenmarkMouseDevice;
using devices::CQuenmarkUSBDevice;

// The command reports a simulated device received, by opcode.
inline int CountOpcode(const sim::SimCommandPair& d, std::uint8_t opcode) {
    int n = 0;
    for (const sim::CommandBytes& r : d.device->Received()) {
        n += r[3] == opcode ? 1 : 0;
    }
    return n;
}

inline constexpr std::uint8_t kOpSettingsWrite = 0x06;
inline constexpr std::uint8_t kOpKeysWrite = 0x09;
inline constexpr std::uint8_t kOpMacrosWrite = 0x15;

// Confirms every message box that opens while it is armed (each box once) and records its text;
// a box shown twice by mistake is counted twice, and nothing waits for an answer that never
// comes.
class BoxCounter {
public:
    BoxCounter() = default;
    // The answers, box by box (true confirm, false cancel); boxes past the list are confirmed.
    explicit BoxCounter(std::vector<bool> answers) : answers_(std::move(answers)) {}
    void Arm(int rounds = 400) {
        msg::PostToUiThread([this, rounds] {
            AnswerOpenBox();
            if (rounds > 0) {
                Arm(rounds - 1);
            }
        });
    }
    // Answers the box open once the window has nothing else to do, however long what comes
    // before it waits; nothing when no box is open by then.
    void AnswerWhenIdle(HWND wnd) {
        msg::PostIdleTask(wnd, [this] { AnswerOpenBox(); });
    }
    std::vector<std::wstring> texts;

private:
    void AnswerOpenBox() {
        pages::CMsgWnd* box = pagetest::OpenMessageBox();
        if (box == nullptr) {
            return;
        }
        HWND h = box->GetHWND();
        if (std::find(seen_.begin(), seen_.end(), h) != seen_.end()) {
            return;
        }
        seen_.push_back(h);
        UiDriver::Paint(h);
        CControlUI* text = UiDriver::Manager(h)->FindControl(L"MessageText");
        texts.push_back(text != nullptr ? text->GetText().str() : std::wstring());
        const std::size_t n = texts.size() - 1;
        const bool confirm = n >= answers_.size() || answers_[n];
        UiDriver::Click(h, confirm ? L"confirm_btn" : L"cancel_btn");
    }
    std::vector<bool> answers_;
    std::vector<HWND> seen_;
};

class RoutingTest : public LightingWndTest {
public:  // the case tables act through these
    void SetUp() override {
        LightingWndTest::SetUp();
        keyboard_ = sim::MakeSimModelKeyboard(keyboardShape_);
        mouse_ = sim::MakeSimMouse();
        ASSERT_TRUE(bus_->Plug(keyboard_.wired));
        ASSERT_TRUE(bus_->Plug(mouse_.receiver));
        Pass();
        entryanswers::AdvanceThenAnswer(500);  // the entries' link checks connect them
        kb_ = dynamic_cast<CQuenmarkKeyboardDevice*>(Connected(CMainWnd::kKeyboards));
        ms_ = dynamic_cast<CQuenmarkMouseDevice*>(Connected(CMainWnd::kMice));
        ASSERT_NE(kb_, nullptr);
        ASSERT_NE(ms_, nullptr);
        wnd_->onAction = [this](const wchar_t* member) { members_.push_back(member); };
    }
    void TearDown() override {
        if (wnd_) {
            wnd_->onAction = nullptr;
        }
        LightingWndTest::TearDown();
    }

    CControlUI* Child(CQuenmarkUSBDevice* d, const wchar_t* name) {
        return pages::FindInSubtree(d, name);
    }
    // A notification from the device's own control of that name (or a window control).
    void Notify(CQuenmarkUSBDevice* d, const wchar_t* name, const wchar_t* type) {
        CControlUI* c = d != nullptr ? Child(d, name) : nullptr;
        if (c == nullptr) {
            c = pm()->FindPageControl(nullptr, name);
        }
        ASSERT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        pm()->SendNotify(c, type);
    }
    // A notification from a control made for the test: a name the skin does not use.
    void NotifyNamed(const wchar_t* name, const wchar_t* type) {
        CButtonUI probe;
        probe.SetName(name);
        pm()->SendNotify(&probe, type);
    }
    // The device's key page shown, as a click on its tab header shows it.
    void ShowKeyPage(CQuenmarkUSBDevice* d) {
        MakeCurrent(d);
        Notify(nullptr, L"key_Op_tab_top", L"selectchanged");
        ASSERT_EQ(d->GetFunctionMode(), 2);
    }
    // A click on the key's button in the device's picture.
    void ChooseKey(CQuenmarkUSBDevice* d, int key) {
        NotifyNamed((L"key_" + std::to_wstring(key)).c_str(), L"click");
        ASSERT_EQ(d->SelectedItem(), key);
    }
    Json::Value ProfileEntry(CQuenmarkUSBDevice* d) {
        CJsonFileUtil::ReadState state{};
        const Json::Value root =
            CJsonFileUtil::ReadJsonFileAt(core::ToPath(d->GetProfilePath()), state);
        // A mouse keeps its entry first in a file of its own; keyboards at their device index.
        const int index = d->GetDeviceType() == HidKindKeyboard ? d->GetDeviceIndex() : 0;
        return root["Device"][static_cast<Json::ArrayIndex>(index)];
    }
    sim::SimCommandPair& SimOf(CQuenmarkUSBDevice* d) { return d == kb_ ? keyboard_ : mouse_; }
    void ClearReceived() {
        keyboard_.device->ClearReceived();
        mouse_.device->ClearReceived();
    }
    bool Called(const wchar_t* member) const {
        return std::find(members_.begin(), members_.end(), std::wstring(member)) != members_.end();
    }

    // Writes the device's "macro.config" with the names (Guids "g<i>") and a ".mac" file of
    // `events` key presses and releases for each, then lets the pages and the device read them.
    void WriteMacros(CQuenmarkUSBDevice* d, const std::vector<std::string>& names, int events) {
        const std::filesystem::path folder = core::ToPath(d->GetUserDataDir());
        std::vector<MacroEvent> presses;
        for (int k = 0; k < events; ++k) {
            MacroEvent m{};
            m.Type = static_cast<BYTE>(10 | (k % 2 == 0 ? 0x80 : 0));
            m.Code = 0x04;
            m.SetDelay(20);
            presses.push_back(m);
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            ASSERT_TRUE(testmacros::WriteMacroEvents(folder, i, presses));
        }
        ASSERT_TRUE(testmacros::WriteMacroList(folder, names));
        ReloadMacros(d);
    }
    void ReloadMacros(CQuenmarkUSBDevice* d) {
        macro::CMacroControlUI* page = CMainWnd::MacroPageOf(d);
        ASSERT_NE(page, nullptr);
        page->LoadMacroList();
        if (macro::CMacroControlLeftUI* left = CMainWnd::MacroLeftOf(d)) {
            left->LoadMacroList();
        }
        if (pages::CKeySetControlUI* keys = CMainWnd::KeyPageOf(d)) {
            keys->FillMacroCombo(page->GetMacroNames());
        }
        d->LoadConfigFiles();
    }
    // The language text of a key, as a message box shows it.
    static std::wstring Text(const wchar_t* key) {
        LPCTSTR t = CResourceManager::GetInstance()->GetText(key);
        return t != nullptr ? t : key;
    }
    // The message of a profile switch naming the device and the parts (language keys) it did
    // not take, as a reader of the language file writes it.
    static std::wstring NotTaken(CQuenmarkUSBDevice* d, const std::vector<const wchar_t*>& parts) {
        return NotTakenNotice(d, parts);
    }
    std::vector<std::wstring> BoxTexts() const {
        std::vector<std::wstring> out;
        for (const auto& b : boxes_.boxes) {
            out.push_back(b.text);
        }
        return out;
    }

    sim::SimKeyboardModelLayout keyboardShape_;
    sim::SimCommandPair keyboard_;
    sim::SimCommandPair mouse_;
    CQuenmarkKeyboardDevice* kb_ = nullptr;
    CQuenmarkMouseDevice* ms_ = nullptr;
    std::vector<std::wstring> members_;
    pagetest::BoxAnswerer boxes_;
};

}  // namespace mainwndtest
