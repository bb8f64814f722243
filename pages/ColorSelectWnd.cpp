/*
 * Runs the colour picker's controls and keeps its colour list file in step with them. The current
 * colour lives in m_color. It is set from the palette, from the three channel edits, from a
 * clicked preset and from a filled collected slot, and StoreCollectedColor then copies it into the
 * selected collected slot and saves. Preset and collected slots are option controls looked up by
 * prefix and index. Each save rereads the user file through ReadForSave and changes only its own
 * keys before writing back. OnWindowInit, on the window's init notification, installs the default
 * file when needed, applies the stored colour and flag, and loads the collected slots.
 */
#include "pages/ColorSelectWnd.h"

#include <cwctype>

#include "link/JsonFileUtil.h"
#include "pages/AboutWnd.h"
#include "pages/MsgWnd.h"
#include "pages/PageDefs.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/core/SaveRefusals.h"

namespace pages {

using namespace DuiLib;

namespace {

// Option names are a prefix followed by a decimal slot index from 0 to kSlotCount-1.
constexpr const wchar_t* kPresetPrefix = L"color_option_";
constexpr const wchar_t* kCollectPrefix = L"collect_color_option_";
// Red, green and blue edits in that order, matching the 16-, 8- and 0-bit shifts used to split and
// build colours.
constexpr const wchar_t* kEditNames[] = {L"color_edit_r", L"color_edit_g", L"color_edit_b"};

// The colour list document as read for a save: a file that cannot be read or parsed is kept
// aside first, so a save never silently replaces the user's data. False (save nothing) when no
// copy could be kept.
bool ReadForSave(const std::filesystem::path& file, Json::Value& doc,
                 CJsonFileUtil::FileStamp& read) {
    CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
    doc = CJsonFileUtil::ReadJsonFileAt(file, state, nullptr, &read);
    // Only a file that cannot be read or parsed has to be kept aside; any other state goes on with
    // whatever was read.
    if ((state == CJsonFileUtil::ReadState::Unreadable ||
         state == CJsonFileUtil::ReadState::Unparsable) &&
        !core::KeepAsideForSave(file)) {
        return false;
    }
    // Whatever was read is reshaped so callers can index "coloroptioninfo" as an object without a
    // JSON type error.
    if (!doc.isObject()) {
        doc = Json::Value(Json::objectValue);
    }
    if (!doc["coloroptioninfo"].isObject()) {
        doc["coloroptioninfo"] = Json::Value(Json::objectValue);
    }
    return true;
}

// Returns obj[key] as an array, replacing any other value there with an empty array; the reference
// points into obj, so writing through it changes the document.
Json::Value& ArrayMember(Json::Value& obj, const char* key) {
    if (!obj[key].isArray()) {
        obj[key] = Json::Value(Json::arrayValue);
    }
    return obj[key];
}

// An edit's channel value: decimal, limited to 0..255; an empty or out-of-range edit shows the
// value used afterwards, text that is no number counts as 0 and stays.
int ReadChannel(CControlUI* edit) {
    if (edit == nullptr) {
        return 0;
    }
    const CDuiString text = edit->GetText();
    if (text.IsEmpty()) {
        edit->SetText(L"0");
        return 0;
    }
    const wchar_t* p = text.GetData();
    // Leading white space is skipped and one sign is accepted, so " 42" and "+42" both give 42.
    while (std::iswspace(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == L'+' || *p == L'-') {
        negative = *p == L'-';
        ++p;
    }
    // Text with no digit after the optional sign, such as "abc", gives 0 and the edit keeps what
    // was typed.
    if (!std::iswdigit(*p)) {
        return 0;
    }
    long value = 0;
    // Reading stops once the value passes 255, which keeps it small: "1000" reads 1, 10, 100, 1000
    // and then meets the cap below. Trailing non-digits are ignored, so "12ab" gives 12.
    while (std::iswdigit(*p) && value <= 255) {
        value = value * 10 + (*p - L'0');
        ++p;
    }
    // A negative number shows 0, while "-0" passes as 0 and keeps its text.
    if (negative && value != 0) {
        edit->SetText(L"0");
        return 0;
    }
    if (value > 255) {
        edit->SetText(L"255");
        return 255;
    }
    return static_cast<int>(value);
}

}  // namespace

// Fills from the last character backwards, one nibble at a time: 0xFF336699 gives "FF336699" and
// 0x1A gives "0000001A".
std::string JsonHex8(std::uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i) {
        out[static_cast<size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return out;
}

// Works in 64 bits so one more digit cannot wrap before the check. "FF00FF00" gives 0xFF00FF00,
// "12zz" stops at the first z and gives 0x12, and nine Fs return 0xFFFFFFFF.
std::uint32_t ParseJsonHex(const std::string& text) {
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            break;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFull) {
            return 0xFFFFFFFFu;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::filesystem::path CColorSelectWnd::UserColorFile() {
    return core::UserDataDir() / kColorFileName;
}

std::filesystem::path CColorSelectWnd::DefaultColorFile() {
    return core::InstallDir() / "DefaultData" / kColorFileName;
}

DUI_BEGIN_MESSAGE_MAP(CColorSelectWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_WINDOWINIT, OnWindowInit)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, OnSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_KILLFOCUS, OnKillFocus)
DUI_ON_MSGTYPE(L"checkclick", OnCheckClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, OnItemSelect)
DUI_END_MESSAGE_MAP()

void CColorSelectWnd::InitWindow() {
    // Buttons missing from the skin stay null, so OnClick never matches them. m_palette is null
    // when "Pallet" is absent or is not a palette, and OK then ends with 2.
    m_closeBtn = m_pm.FindControl(L"closebtn");
    m_maxBtn = m_pm.FindControl(L"maxbtn");
    m_restoreBtn = m_pm.FindControl(L"restorebtn");
    m_minBtn = m_pm.FindControl(L"minbtn");
    m_menuBtn = m_pm.FindControl(L"menubtn");
    m_laterBtn = m_pm.FindControl(L"laterbtn");
    m_palette = dynamic_cast<CColorPaletteUI*>(m_pm.FindControl(L"Pallet"));
}

CControlUI* CColorSelectWnd::Preview() {
    return m_pm.FindControl(L"color_show_btn");
}

// For example, kCollectPrefix with 5 looks up "collect_color_option_5"; the result is null when no
// option has that name.
COptionUI* CColorSelectWnd::Option(const wchar_t* prefix, int index) {
    const CDuiString name = CDuiString(prefix) + CDuiString::Formatted(L"%d", index);
    return dynamic_cast<COptionUI*>(m_pm.FindControl(name));
}

void CColorSelectWnd::SetDPI(int dpi) {
    ApplyWindowDpi(dpi, m_dpi, m_pm, "SET_WND DPI SET ERROR\n");
}

// 0xFF336699 shows 51, 102 and 153; the alpha byte is dropped.
void CColorSelectWnd::ShowColorInEdits(DWORD color) {
    const int channels[] = {static_cast<int>((color >> 16) & 0xFF),
                            static_cast<int>((color >> 8) & 0xFF), static_cast<int>(color & 0xFF)};
    for (int i = 0; i < 3; ++i) {
        if (CControlUI* edit = m_pm.FindControl(kEditNames[i])) {
            edit->SetText(CDuiString::Formatted(L"%d", channels[i]));
        }
    }
}

// The preview's background image is cleared so the seven-colour picture does not cover the colour;
// m_sevenColor itself is left as it is.
void CColorSelectWnd::SetColor(DWORD color) {
    if (CControlUI* preview = Preview()) {
        preview->SetBkImage(L"");
        preview->SetBkColor(color);
        preview->Invalidate();
    }
    if (m_palette != nullptr) {
        m_palette->SetSelectColor(color);
    }
    m_color = color;
    ShowColorInEdits(color);
}

// Unlike Set7Color, this changes only whether the option can be used. Turning it off deselects the
// option without touching m_sevenColor.
void CColorSelectWnd::Show7Color(int flag) {
    COptionUI* option = dynamic_cast<COptionUI*>(m_pm.FindControl(L"7color"));
    if (option != nullptr) {
        option->SetEnabled(flag != 0);
        if (flag == 0) {
            option->Selected(false, false);
        }
    }
    if (CControlUI* layout = m_pm.FindControl(L"7color_layout")) {
        layout->SetVisible(flag != 0);
    }
}

// Keeps the flag, the option and the preview image in step; any nonzero flag counts as on.
void CColorSelectWnd::Set7Color(int flag) {
    m_sevenColor = flag;
    if (COptionUI* option = dynamic_cast<COptionUI*>(m_pm.FindControl(L"7color"))) {
        option->Selected(flag != 0, false);
    }
    if (CControlUI* preview = Preview()) {
        preview->SetBkImage(flag != 0 ? kSevenColorImage : L"");
    }
}

void CColorSelectWnd::OnWindowInit(TNotifyUI&) {
    const std::filesystem::path userFile = UserColorFile();
    Json::Value doc = CJsonFileUtil::ReadJsonFile(core::FromPath(userFile));
    if (doc.isNull()) {
        // A damaged file is kept aside before the default copy takes its place; without a copy
        // the default is shown but not written over it. Without a default nothing is written.
        const Json::Value defaults =
            CJsonFileUtil::ReadJsonFile(core::FromPath(DefaultColorFile()));
        if (!defaults.isNull() && core::KeepAsideForSave(userFile)) {
            CJsonFileUtil::WriteJsonFileAt(userFile, defaults);
        }
        // doc takes the defaults even when they were not written, so the preset selection below
        // can still come from them.
        doc = defaults;
    }
    // Applies m_color and m_sevenColor, possibly set before the window opened, to the controls the
    // skin now provides.
    SetColor(m_color);
    Set7Color(m_sevenColor);
    if (!doc.isObject() || !doc["coloroptioninfo"].isObject()) {
        return;
    }
    const Json::Value& info = doc["coloroptioninfo"];
    // Only an integer replaces the default preset selection of 4.
    if (info["palletDialogcoloroption_selectitem"].isInt()) {
        m_presetSel = info["palletDialogcoloroption_selectitem"].asInt();
    }
    // LoadCollected reads the user file again rather than using doc, so collected slots come only
    // from what the user file actually holds.
    LoadCollected();
}

void CColorSelectWnd::LoadCollected() {
    const Json::Value doc = CJsonFileUtil::ReadJsonFile(core::FromPath(UserColorFile()));
    if (!doc.isObject() || !doc["coloroptioninfo"].isObject()) {
        return;
    }
    const Json::Value& info = doc["coloroptioninfo"];
    const Json::Value& slots = info["palletDialogcollectcoloroption"];
    if (slots.isArray()) {
        // At most kSlotCount entries are used. Extra entries are ignored, and slots without an
        // entry stay as the skin made them.
        for (int i = 0; i < kSlotCount && i < static_cast<int>(slots.size()); ++i) {
            const Json::Value& slot = slots[i];
            COptionUI* option = Option(kCollectPrefix, i);
            // An entry that is not an object, or has no string colour, leaves its slot untouched.
            if (!slot.isObject() || !slot["color"].isString() || option == nullptr) {
                continue;
            }
            const CDuiString userData = slot["UserData"].isString()
                                            ? CDuiString::FromUtf8(slot["UserData"].asString())
                                            : CDuiString();
            // UserData "1" marks a filled slot, which shows its colour with no border. Any other
            // value shows white and keeps the border.
            if (userData.CompareNoCase(L"1") == 0) {
                const DWORD color = ParseJsonHex(slot["color"].asString());
                option->SetBkColor(color);
                option->SetSelectedBkColor(color);
                option->SetBorderSize(0);
            } else {
                option->SetBkColor(0xFFFFFFFF);
                option->SetSelectedBkColor(0xFFFFFFFF);
            }
            // The mark stays on the option, so saving and selecting can tell filled slots from
            // empty ones.
            option->SetUserData(userData);
        }
    }
    if (info.isMember("palletDialogcollectcoloroption_selectitem")) {
        // No slot is selected after opening: the next colour goes nowhere until one is picked.
        m_collectSel = -1;
    }
}

// Writes each preset option's background colour and m_presetSel into the document read just
// before, leaving other keys as they were. Nothing is written when ReadForSave refuses.
void CColorSelectWnd::SavePresets() {
    const std::filesystem::path file = UserColorFile();
    Json::Value doc;
    CJsonFileUtil::FileStamp read;
    if (!ReadForSave(file, doc, read)) {
        return;
    }
    Json::Value& info = doc["coloroptioninfo"];
    Json::Value& presets = ArrayMember(info, "palletDialogcoloroption");
    for (int i = 0; i < kSlotCount; ++i) {
        if (COptionUI* option = Option(kPresetPrefix, i)) {
            // Indexing a JSON array past its end grows it, so a short or missing list gets entries
            // up to the highest slot found.
            Json::Value& slot = presets[i];
            if (!slot.isObject()) {
                slot = Json::Value(Json::objectValue);
            }
            slot["color"] = JsonHex8(option->GetBkColor());
        }
    }
    info["palletDialogcoloroption_selectitem"] = m_presetSel;
    CJsonFileUtil::WriteJsonFileAt(file, doc, nullptr, read.Origin());
}

// Follows the same pattern as SavePresets for the collected slots, and also stores each slot's
// UserData mark and m_collectSel.
void CColorSelectWnd::SaveCollected() {
    const std::filesystem::path file = UserColorFile();
    Json::Value doc;
    CJsonFileUtil::FileStamp read;
    if (!ReadForSave(file, doc, read)) {
        return;
    }
    Json::Value& info = doc["coloroptioninfo"];
    Json::Value& slots = ArrayMember(info, "palletDialogcollectcoloroption");
    for (int i = 0; i < kSlotCount; ++i) {
        if (COptionUI* option = Option(kCollectPrefix, i)) {
            Json::Value& slot = slots[i];
            if (!slot.isObject()) {
                slot = Json::Value(Json::objectValue);
            }
            slot["color"] = JsonHex8(option->GetBkColor());
            slot["UserData"] = option->GetUserData().ToUtf8();
        }
    }
    info["palletDialogcollectcoloroption_selectitem"] = m_collectSel;
    CJsonFileUtil::WriteJsonFileAt(file, doc, nullptr, read.Origin());
}

// Copies m_color into a collected slot only when a slot index is set and that slot is still
// selected. The slot is then marked filled and saved.
void CColorSelectWnd::StoreCollectedColor() {
    COptionUI* slot = m_collectSel >= 0 ? Option(kCollectPrefix, m_collectSel) : nullptr;
    if (slot != nullptr && slot->IsSelected()) {
        slot->SetBkColor(m_color);
        slot->SetSelectedBkColor(m_color);
        slot->SetUserData(L"1");
        slot->SetBorderSize(0);
        SaveCollected();
    }
    // Whatever happened to the slot, the preview shows m_color and the seven-colour look is turned
    // off, since a plain colour was just chosen.
    if (CControlUI* preview = Preview()) {
        preview->SetBkColor(m_color);
    }
    Set7Color(0);
}

void CColorSelectWnd::OnClick(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    if (sender == nullptr) {
        return;
    }
    // Close and "later" both end with 0. The caption buttons go through WM_SYSCOMMAND, so
    // OnSysCommand handles them like the system menu.
    if (sender == m_closeBtn || sender == m_laterBtn) {
        Close(0);
    } else if (sender == m_minBtn) {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (sender == m_maxBtn) {
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (sender == m_restoreBtn) {
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    } else if (sender->GetName() == L"okbtn") {
        if (m_palette == nullptr) {
            Close(2);
            return;
        }
        // The result is read from the preview at the moment OK is pressed.
        if (CControlUI* preview = Preview()) {
            m_color = preview->GetBkColor();
        }
        Close(1);
    }
}

void CColorSelectWnd::OnSelectChanged(TNotifyUI& msg) {
    auto* option = dynamic_cast<COptionUI*>(msg.pSender);
    if (option == nullptr) {
        return;
    }
    // The seven-colour option is a check option, so it goes to OnCheckClick instead of the slot
    // handling.
    if (option->GetName() == L"7color") {
        OnCheckClick(msg);
        return;
    }
    // Options of a group report both the one cleared and the one chosen; only the chosen one
    // counts.
    if (!option->IsSelected()) {
        return;
    }
    CDuiString prefix;
    int index = 0;
    // Names that cannot be split into a prefix and an index are ignored.
    if (!SplitIndexedName(option->GetName(), prefix, index)) {
        return;
    }
    // A preset is first saved as the selection. It then becomes the current colour and, through
    // StoreCollectedColor, fills the selected collected slot and the preview.
    if (prefix.CompareNoCase(kPresetPrefix) == 0) {
        m_presetSel = index;
        SavePresets();
        m_color = option->GetBkColor();
        if (m_palette != nullptr) {
            m_palette->SetSelectColor(m_color);
        }
        StoreCollectedColor();
        ShowColorInEdits(m_color);
    } else if (prefix.CompareNoCase(kCollectPrefix) == 0) {
        m_collectSel = index;
        if (option->GetUserData() == L"1") {
            SaveCollected();
            m_color = option->GetBkColor();
            if (CControlUI* preview = Preview()) {
                preview->SetBkColor(m_color);
            }
            Set7Color(0);
            if (m_palette != nullptr) {
                m_palette->SetSelectColor(m_color);
            }
            ShowColorInEdits(m_color);
        }
    }
}

void CColorSelectWnd::OnKillFocus(TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return;
    }
    // Only leaving one of the three channel edits rebuilds the colour.
    const CDuiString name = msg.pSender->GetName();
    if (name != kEditNames[0] && name != kEditNames[1] && name != kEditNames[2]) {
        return;
    }
    // All three edits are reread, not just the one that lost focus, and ReadChannel normalises
    // each of them.
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        channels[i] = ReadChannel(m_pm.FindControl(kEditNames[i]));
    }
    // Alpha is always opaque: 18, 52 and 86 give 0xFF123456.
    m_color = 0xFF000000u | (static_cast<DWORD>(channels[0]) << 16) |
              (static_cast<DWORD>(channels[1]) << 8) | static_cast<DWORD>(channels[2]);
    if (m_palette != nullptr) {
        m_palette->SetSelectColor(m_color);
    }
    StoreCollectedColor();
}

void CColorSelectWnd::OnCheckClick(TNotifyUI& msg) {
    auto* option = dynamic_cast<COptionUI*>(msg.pSender);
    if (option == nullptr || option->GetName() != L"7color") {
        return;
    }
    // The flag follows the option's new state and only the preview image changes; m_color is kept.
    m_sevenColor = option->IsSelected() ? 1 : 0;
    if (CControlUI* preview = Preview()) {
        preview->SetBkImage(m_sevenColor != 0 ? kSevenColorImage : L"");
    }
}

void CColorSelectWnd::Notify(TNotifyUI& msg) {
    // A colour change reported by the palette becomes the current colour; the notification still
    // goes on to the base afterwards.
    if (msg.sType == DUI_MSGTYPE_COLORCHANGED && msg.pSender != nullptr &&
        msg.pSender == m_palette) {
        m_color = m_palette->GetSelectColor();
        StoreCollectedColor();
        ShowColorInEdits(m_color);
    }
    WindowImplBase::Notify(msg);
}

LRESULT CColorSelectWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // bHandled is set so the base does not run its own WM_SYSCOMMAND handling as well; the default
    // window procedure is reached only through the lambda.
    bHandled = TRUE;
    // Closing the picker must not end the program.
    return HandleSysCommandKeepingProgram(
        *this, m_pm, wParam, [&] { return CWindowWnd::HandleMessage(uMsg, wParam, lParam); });
}

LRESULT CColorSelectWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam,
                                             BOOL& bHandled) {
    // A DPI change rescales the window. A language switch lays the tree out again from the root
    // and repaints, so the new texts get room.
    if (uMsg == WM_DPICHANGED) {
        ApplyDpiChange(*this, m_pm, wParam, lParam);
    } else if (uMsg == WM_LANGUAGE_CHANGED_MSG) {
        if (CControlUI* root = m_pm.GetRoot()) {
            root->NeedUpdate();
        }
        InvalidateWindow(GetHWND());
    }
    // bHandled stays FALSE so the base still processes these messages after this reaction.
    bHandled = FALSE;
    return 0;
}

}  // namespace pages
