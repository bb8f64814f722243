// Shared set-up of the macro tests: the product skin on the headless backend with the virtual
// clock (pagetest::PageTest), a temporary macro folder (with one macro shown, OneMacroTest), and
// a host window holding the keyboard page's side panel beside the macro editor. The host plays the
// main window's part: it answers the buttons, list selections and menu items of the two the way the
// main window does (editor first, panel afterwards), installs the input hook through CDeviceHook
// when a recording starts, and hands the eight recording messages to the editor with their
// parameters unchanged.
#pragma once

#include <map>
#include <string>

#include "link/DeviceHook.h"
#include "link/JsonFileUtil.h"
#include "macro/MacroControlLeftUI.h"
#include "macro/MacroControlUI.h"
#include "macro/MacroControls.h"
#include "pages/PageDefs.h"
#include "platform/core/FileIo.h"
#include "platform/shell/FileDialog.h"
#include "platform/shell/ScriptedChooser.h"
#include "tables/KeyTables.h"
#include "tests/pages/PageTestSupport.h"

namespace macrotest {

using namespace DuiLib;
using pagetest::BoxAnswerer;
namespace fs = std::filesystem;

// The default body: the side panel and the editor side by side in one horizontal layout, with the
// panel on the left.
inline const std::string kPages =
    "<HorizontalLayout><MacroSetControlLeftUI/><MacroSetControlUI/></HorizontalLayout>";

class MacroHost : public pagetest::PageHost {
public:
    // By default the host carries kPages in a 1100 by 620 window; a test can pass its own body and
    // size.
    explicit MacroHost(std::string body = kPages, int cx = 1100, int cy = 620)
        : PageHost(std::move(body), cx, cy) {}

    // Macro classes are tried first, so the two tags of kPages become the panel and the editor;
    // any other class falls through to the page host.
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        if (CControlUI* c = macro::CreateMacroControl(pstrClass, &pm())) {
            return c;
        }
        return PageHost::CreateControl(pstrClass);
    }

    // Both lookups go by control name and return null when the control is missing or of another
    // type.
    macro::CMacroControlUI* Editor() {
        return dynamic_cast<macro::CMacroControlUI*>(pm().FindControl(L"MacroControlItem"));
    }
    macro::CMacroControlLeftUI* Panel() {
        return dynamic_cast<macro::CMacroControlLeftUI*>(pm().FindControl(L"MacroControlLeftItem"));
    }
    // Searches the whole tree from the root; the result is null when no control has the name or
    // the control is not a T.
    template <typename T = CControlUI>
    T* Child(const wchar_t* name) {
        return dynamic_cast<T*>(pages::FindInSubtree(pm().GetRoot(), name));
    }

    // What the device object does while it builds its page.
    void UseFolder(const fs::path& folder) {
        // The folder goes over with a trailing slash; editor and panel load their lists from the
        // same folder, editor first.
        const CDuiString dir = core::FromPath(folder) + L"/";
        Editor()->SetMacroDir(dir);
        Editor()->LoadMacroList();
        Panel()->SetMacroDir(dir);
        Panel()->LoadMacroList();
    }

    // The menu items of an action row, as the main window answers them.
    void Menu(const std::wstring& item) {
        macro::CMacroControlUI* e = Editor();
        // The fixed-delay box is read once, when the menu item arrives, and picks the delay mode
        // of the two record-time items.
        const bool fixed = e->IsFixedDelayChecked();
        // Each recording item maps to a delay mode and a hook mode. Record time gives 2 when fixed
        // delay is checked and 1 otherwise, constant time gives 2 and ignore time gives 3. Editing
        // one action records with mode 3 under the single-action hook.
        const std::map<std::wstring, std::pair<int, int>> records = {
            {L"redio_previous_record_time", {fixed ? 2 : 1, HOOK_KEY_KBMACROPREVIOUS}},
            {L"redio_previous_constant_time", {2, HOOK_KEY_KBMACROPREVIOUS}},
            {L"redio_previous_ignore_time", {3, HOOK_KEY_KBMACROPREVIOUS}},
            {L"redio_later_record_time", {fixed ? 2 : 1, HOOK_KEY_KBMACROLATER}},
            {L"redio_later_constant_time", {2, HOOK_KEY_KBMACROLATER}},
            {L"redio_later_ignore_time", {3, HOOK_KEY_KBMACROLATER}},
            {L"macro_action_edit", {3, HOOK_KEY_KBMACROSINGLE}},
        };
        // A recording item starts the recording and ends here; the inserts are looked up only for
        // other items.
        if (auto it = records.find(item); it != records.end()) {
            StartRecording(it->second.first, it->second.second);
            return;
        }
        using Insert = void (macro::CMacroControlUI::*)();
        // A click item inserts a down then an up, two actions; a down or up item inserts one.
        const std::map<std::wstring, std::vector<Insert>> inserts = {
            {L"left_down", {&macro::CMacroControlUI::InsertLeftDown}},
            {L"left_up", {&macro::CMacroControlUI::InsertLeftUp}},
            {L"left_click",
             {&macro::CMacroControlUI::InsertLeftDown, &macro::CMacroControlUI::InsertLeftUp}},
            {L"middle_down", {&macro::CMacroControlUI::InsertMiddleDown}},
            {L"middle_up", {&macro::CMacroControlUI::InsertMiddleUp}},
            {L"middle_click",
             {&macro::CMacroControlUI::InsertMiddleDown, &macro::CMacroControlUI::InsertMiddleUp}},
            {L"right_down", {&macro::CMacroControlUI::InsertRightDown}},
            {L"right_up", {&macro::CMacroControlUI::InsertRightUp}},
            {L"right_click",
             {&macro::CMacroControlUI::InsertRightDown, &macro::CMacroControlUI::InsertRightUp}},
            {L"forward_down", {&macro::CMacroControlUI::InsertForwardDown}},
            {L"forward_up", {&macro::CMacroControlUI::InsertForwardUp}},
            {L"forward_click",
             {&macro::CMacroControlUI::InsertForwardDown,
              &macro::CMacroControlUI::InsertForwardUp}},
            {L"back_down", {&macro::CMacroControlUI::InsertBackDown}},
            {L"back_up", {&macro::CMacroControlUI::InsertBackUp}},
            {L"back_click",
             {&macro::CMacroControlUI::InsertBackDown, &macro::CMacroControlUI::InsertBackUp}},
        };
        if (auto it = inserts.find(item); it != inserts.end()) {
            for (Insert f : it->second) {
                (e->*f)();
            }
            // The macro is saved once, after all of an item's inserts; an item in neither map does
            // nothing and saves nothing.
            e->SaveMacro();
        }
    }

    void StartRecording(int delayMode, int hookMode) {
        Editor()->StartRecording(delayMode);
        // The editor goes into recording before the hook is installed with this window's handle.
        hook.Install(hookMode, GetHWND(), 1, 1);
    }
    // The hook comes off after the editor stops, and the save afterwards writes what was recorded
    // to the macro's file.
    void StopRecording() {
        Editor()->StopRecording();
        hook.Uninstall();
        Editor()->SaveMacro();
    }

    void Notify(TNotifyUI& msg) override {
        // A message without a sender gets an empty name, so it matches none of the named branches.
        const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
        if (msg.sType == L"click") {
            OnNamedClick(name);
        } else if (msg.sType == L"itemselect" && name == L"macro_name_list") {
            Editor()->ShowSelectedMacro();
        } else if (msg.sType == L"itemselect" && name == L"macro_name_list_left") {
            // The editor is pointed at the panel's selected index before the panel shows its
            // macro, the editor-first order the main window keeps.
            Editor()->SelectMacroByIndex(Panel()->GetSelectedMacroIndex());
            Panel()->ShowSelectedMacro();
        } else if (msg.sType == L"killfocus" && name == L"macro_delay") {
            // Only a delay whose leading number is below g_MinMacroDelay is replaced by "10" after
            // a message box, and only then is the macro saved.
            if (macro::LeadingNumber(msg.pSender->GetText().str()) < g_MinMacroDelay) {
                Box(L"message_text_34");
                msg.pSender->SetText(L"10");
                Editor()->SaveMacro();
            }
        }
        PageHost::Notify(msg);
    }

    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        // Messages go to recordingEditor when a test has set one, else to the editor found by
        // name. A message the editor takes is marked handled and returns 0; anything else goes on
        // to the page host.
        macro::CMacroControlUI* e = recordingEditor != nullptr ? recordingEditor : Editor();
        if (e != nullptr && e->HandleHookMessage(uMsg, wParam, lParam)) {
            bHandled = TRUE;
            return 0;
        }
        return PageHost::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }

    CDeviceHook hook;
    // The editor the recording messages go to (the current device's); null: the first one.
    macro::CMacroControlUI* recordingEditor = nullptr;
    // Names the last add, import and rename gave to the key assignment page.
    std::vector<std::wstring> keyPageNames;
    std::vector<int> keyPageRemoved;

private:
    void Box(const wchar_t* key) {
        // A message box with only a confirm button, laid over this host's page manager.
        pages::ShowMessageOver(&pm(), nullptr, key, pages::kConfirmOnly);
    }
    void OnNamedClick(const CDuiString& name) {
        macro::CMacroControlUI* e = Editor();
        macro::CMacroControlLeftUI* p = Panel();
        const shell::FileFilter filter{L"Macro Files(*.mac)", L"*.mac"};
        if (name == L"macro_btn_name_add_lift") {
            const CDuiString added = e->AddMacro();
            // The panel adds only after the editor has added a macro, and a name is noted only
            // when the panel's add also gives one.
            if (!added.IsEmpty()) {
                const CDuiString mine = p->AddMacro();
                if (!mine.IsEmpty()) {
                    keyPageNames.push_back(mine.str());
                }
            }
        } else if (name == L"macro_btn_import_lift") {
            CDuiString path;
            // A cancelled dialog ends the import; the panel imports the same path only if the
            // editor's import gave a name.
            if (shell::ShowOpenFileDialog(filter, GetHWND(), path)) {
                if (!e->ImportMacro(path).IsEmpty()) {
                    const CDuiString mine = p->ImportMacro(path);
                    if (!mine.IsEmpty()) {
                        keyPageNames.push_back(mine.str());
                    }
                }
            }
        } else if (name == L"macro_btn_export_lift") {
            CDuiString path;
            // With no macro selected in the panel, the && keeps the save dialog from opening at
            // all.
            if (p->GetSelectedMacroIndex() != -1 &&
                shell::ShowSaveFileDialog(filter, GetHWND(), path)) {
                p->ExportMacro(path);
            }
        } else if (name == L"macro_btn_name_sub_lift") {
            if (p->GetSelectedMacroIndex() != -1) {
                // The editor deletes before the panel, and the panel's return value is noted.
                e->DeleteMacro();
                keyPageRemoved.push_back(p->DeleteMacro());
            }
        } else if (name == L"macro_btn_name_edit_lift") {
            int index = 0;
            // RenameMacro sets index; -1 there ends the click with no message box, even when
            // result names a refusal.
            const CDuiString result = p->RenameMacro(index);
            // Refusal results map to the message key shown: "IsEmpty" shows message_text_5_1, and
            // the others show themselves. After a refusal the name field gets the editor's
            // BeginRenameMacro text back; any other result is the new name and is noted.
            const std::map<std::wstring, const wchar_t*> refusals = {
                {L"IsEmpty", L"message_text_5_1"},
                {L"message_text_5_3", L"message_text_5_3"},
                {L"message_text_5", L"message_text_5"},
                {L"message_text_25", L"message_text_25"}};
            if (index == -1) {
                return;
            }
            if (auto it = refusals.find(result.str()); it != refusals.end()) {
                Box(it->second);
                p->SetNameEditText(e->BeginRenameMacro());
            } else {
                keyPageNames.push_back(result.str());
            }
        } else if (name == L"macro_btn_starredio") {
            // Delay mode 2 when fixed delay is checked and 1 otherwise, under the whole-macro hook
            // mode.
            StartRecording(e->IsFixedDelayChecked() ? 2 : 1, HOOK_KEY_KBMACRO);
        } else if (name == L"macro_btn_stopredio") {
            StopRecording();
        } else if (name == L"macro_btn_cancel") {
            // Cancel reloads the selected macro and, unlike the other editing buttons, saves
            // nothing.
            e->ReloadSelectedMacro();
        } else if (name == L"macro_btn_save") {
            e->SaveMacro();
        } else {
            using Op = void (macro::CMacroControlUI::*)();
            // Each button here maps to one editor operation, followed by a save.
            const std::map<std::wstring, Op> ops = {
                {L"macro_btn_up", &macro::CMacroControlUI::MoveActionUp},
                {L"macro_btn_down", &macro::CMacroControlUI::MoveActionDown},
                {L"macro_btn_uptop", &macro::CMacroControlUI::MoveActionToTop},
                {L"macro_btn_downbottom", &macro::CMacroControlUI::MoveActionToBottom},
                {L"macro_btn_delete", &macro::CMacroControlUI::DeleteSelectedAction},
                {L"macro_btn_deleteall", &macro::CMacroControlUI::DeleteAllActions}};
            if (auto it = ops.find(name.str()); it != ops.end()) {
                (e->*(it->second))();
                e->SaveMacro();
                return;
            }
            // One mouse-move button: the panel getter that supplies its step, the editor setter
            // that takes it, whether it moves along x, and the direction passed to the insert.
            struct Move {
                const wchar_t* button;
                int (macro::CMacroControlLeftUI::*get)();
                void (macro::CMacroControlUI::*set)(int);
                bool x;
                int dir;
            };
            // Left and up pass direction 1; right and down pass 0.
            const Move moves[] = {
                {L"macro_inset_moveleftkey_btn_left", &macro::CMacroControlLeftUI::GetMoveXLeftStep,
                 &macro::CMacroControlUI::SetMoveXLeftStep, true, 1},
                {L"macro_inset_moverightkey_btn_left",
                 &macro::CMacroControlLeftUI::GetMoveXRightStep,
                 &macro::CMacroControlUI::SetMoveXRightStep, true, 0},
                {L"macro_inset_moveupkey_btn_left", &macro::CMacroControlLeftUI::GetMoveYUpStep,
                 &macro::CMacroControlUI::SetMoveYUpStep, false, 1},
                {L"macro_inset_movedownkey_btn_left", &macro::CMacroControlLeftUI::GetMoveYDownStep,
                 &macro::CMacroControlUI::SetMoveYDownStep, false, 0},
            };
            // The names differ, so at most one entry matches. For that entry the step is copied
            // from the panel to the editor before the move is inserted and saved.
            for (const Move& m : moves) {
                if (name == m.button) {
                    (e->*(m.set))((p->*(m.get))());
                    m.x ? e->InsertMoveX(m.dir) : e->InsertMoveY(m.dir);
                    e->SaveMacro();
                }
            }
        }
    }
};

class MacroTest : public pagetest::PageTest {
protected:
    // The base set-up runs first. The macro controls are registered, and the recording filters and
    // name counter are reset so no state carries over from an earlier test. The macro folder is
    // "keyboard" under xdg_.Root(), and file dialogs are answered by a scripted chooser.
    void SetUp() override {
        PageTest::SetUp();
        macro::RegisterMacroControls();
        macro::ResetRecordingFilters();
        macro::CMacroControlLeftUI::ResetNameCounter();
        folder_ = xdg_.Root() / "keyboard";
        fs::create_directories(folder_);
        chooser_ = std::make_shared<shell::ScriptedChooser>();
        shell::SetFileChooser(chooser_);
    }
    void TearDown() override {
        shell::SetFileChooser(nullptr);
        PageTest::TearDown();
    }

    // Writes "macro.config" with the names (ids made up from the index) and returns the ids.
    std::vector<std::string> WriteConfig(const std::vector<std::string>& names) {
        // Ids are a fixed prefix followed by 100 plus the index, so the first name's id ends in
        // "_100" and the second's in "_101". Entry i of MacroInfo pairs names[i] with that id.
        Json::Value doc(Json::objectValue);
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string id = "2026_01_01_00_00_00_" + std::to_string(100 + i);
            doc["MacroInfo"][static_cast<Json::ArrayIndex>(i)]["MacroName"] = names[i];
            doc["MacroInfo"][static_cast<Json::ArrayIndex>(i)]["Guid"] = id;
            ids.push_back(id);
        }
        // EXPECT rather than ASSERT, so the ids still come back when the write fails.
        EXPECT_TRUE(CJsonFileUtil::WriteJsonFileAt(folder_ / "macro.config", doc));
        return ids;
    }
    Json::Value Config() {
        return CJsonFileUtil::ReadJsonFile(core::FromPath(folder_ / "macro.config"));
    }
    Json::Value MacroFile(const std::string& id) {
        return CJsonFileUtil::ReadJsonFile(core::FromPath(folder_ / (id + ".mac")));
    }
    static std::string Slurp(const fs::path& p) {
        std::string s;
        core::ReadWholeFile(p, s);
        return s;
    }
    // On failure the ASSERT ends only Spit; the calling test carries on.
    static void Spit(const fs::path& p, const std::string& s) {
        ASSERT_TRUE(core::WriteFileAtomic(p, s));
    }

    fs::path folder_;
    std::shared_ptr<shell::ScriptedChooser> chooser_;
};

// One macro, "Macro#1", shown in the editor of an open host; a test puts its events in place.
class OneMacroTest : public MacroTest {
protected:
    void SetUp() override {
        MacroTest::SetUp();
        // The config is written before the host opens, so UseFolder finds "Macro#1" in it.
        ids_ = WriteConfig({"Macro#1"});
        ASSERT_TRUE(host_.Open());
        host_.UseFolder(folder_);
        list_ = host_.Child<CListUI>(L"macro_action_list");
    }
    // Puts a macro file with these events in place and shows it.
    void Show(const std::string& events) {
        // events is spliced in raw, so it must be comma-separated JSON event objects. Showing the
        // selected macro again makes the editor read the new file.
        Spit(folder_ / (ids_[0] + ".mac"), "{\"Events\": [" + events + "], \"Version\": 64}");
        host_.Editor()->ShowSelectedMacro();
    }
    // The macro's file as saved.
    Json::Value Saved() { return MacroFile(ids_[0]); }

    MacroHost host_;
    std::vector<std::string> ids_;
    CListUI* list_ = nullptr;
};

// A language key's text in the loaded language (message boxes show texts, not keys).
inline std::wstring Tr(const wchar_t* key) {
    return CResourceManager::GetInstance()->GetText(key);
}

// Texts of a list's rows.
inline std::vector<std::wstring> RowTexts(CListUI* list) {
    std::vector<std::wstring> out;
    for (int i = 0; i < list->GetCount(); ++i) {
        out.push_back(list->GetItemAt(i)->GetText().str());
    }
    return out;
}

// The event objects of an action list's rows (null for a row without a usable event).
inline std::vector<Json::Value> RowEvents(CListUI* list) {
    std::vector<Json::Value> out;
    for (int i = 0; i < list->GetCount(); ++i) {
        Json::Value v;
        // Each row's user data is parsed as UTF-8 JSON into a fresh value, so the result has one
        // entry per row, in row order.
        CJsonFileUtil::ParseText(list->GetItemAt(i)->GetUserData().ToUtf8(), v);
        out.push_back(v);
    }
    return out;
}

// The texts of an action row's three children (name key, action text, delay).
struct RowView {
    std::wstring nameKey;
    std::wstring action;
    std::wstring delay;
};
inline RowView ViewOf(CControlUI* row) {
    auto* c = dynamic_cast<CContainerUI*>(row);
    RowView v;
    // A row that is not a container, or that has fewer than three children, gives three empty
    // texts.
    if (c == nullptr || c->GetCount() < 3) {
        return v;
    }
    // The first two are raw texts, so the name comes back as its language key; the delay is the
    // text as displayed.
    v.nameKey = c->GetItemAt(0)->GetRawText().str();
    v.action = c->GetItemAt(1)->GetRawText().str();
    v.delay = c->GetItemAt(2)->GetText().str();
    return v;
}

}  // namespace macrotest
