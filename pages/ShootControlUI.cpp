/*
 * Keeps the recoil patterns only in the per-gun files, never in memory. ShowBullet reads the
 * current gun's file and picks one bullet's events out of it. SaveBullet reads the file again,
 * overwrites that bullet's six events and writes the whole document back. Reset, import and export
 * go through CopyWhole, which reads a source whole and then replaces the target in one step.
 * InitPage must run after the skin is built and both folders are set: it caches the child controls
 * and repairs the user files. SelectGun and SelectBullet set m_gun and m_bullet, which every later
 * call reads.
 */
#include "pages/ShootControlUI.h"

#include <algorithm>
#include <cwctype>
#include <system_error>

#include "link/JsonFileUtil.h"
#include "link/JsonHelpers.h"
#include "pages/PageDefs.h"
#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/core/SaveRefusals.h"

namespace pages {

using namespace DuiLib;
namespace fs = std::filesystem;

namespace {

// Captions for the direction options: left and up go with a selected option (a "down" action),
// right and down with a clear one.
constexpr const wchar_t* kLeftKey = L"mouse_move_to_left_text";
constexpr const wchar_t* kRightKey = L"mouse_move_to_right_text";
constexpr const wchar_t* kUpKey = L"mouse_move_to_up_text";
constexpr const wchar_t* kDownKey = L"mouse_move_to_down_text";

// Builds one event with the four members that a gun file's events carry.
Json::Value Event(const char* action, int button, int delay, int type) {
    Json::Value ev(Json::objectValue);
    ev["Action"] = action;
    ev["Button"] = button;
    ev["Delay"] = delay;
    ev["Type"] = type;
    return ev;
}

// The six events of a bullet: the left click, the move with its delay, the two zero moves.
Json::Value BulletEvent(int slot, const char* xDir, int x, const char* yDir, int y, int delay) {
    // Slot is the event's place inside the bullet (0 to 5), and any other value falls to the last
    // case. Slot 2's delay is fixed at 5, and only slot 3 carries the user's delay, which is why
    // ShowBullet reads the delay from the vertical move.
    switch (slot) {
        case 0:
            return Event("down", 1, 10, ShootFile::kTypeButton);
        case 1:
            return Event("up", 1, 0, ShootFile::kTypeButton);
        case 2:
            return Event(xDir, x, 5, ShootFile::kTypeMoveX);
        case 3:
            return Event(yDir, y, delay, ShootFile::kTypeMoveY);
        case 4:
            return Event(xDir, 0, 0, ShootFile::kTypeMoveX);
        default:
            return Event(yDir, 0, 0, ShootFile::kTypeMoveY);
    }
}

// The leading decimal digits of an edit (0 when there are none), limited to max.
int LeadingNumber(const CDuiString& text, int max) {
    // Leading blanks are skipped; a sign or any other character stops the scan, so "-5" and "abc"
    // both give 0.
    const wchar_t* p = text.GetData();
    while (std::iswspace(*p)) {
        ++p;
    }
    long long value = 0;
    while (*p >= L'0' && *p <= L'9') {
        // The running value is capped at max + 1 so that long digit runs cannot overflow. With max
        // 255, "99999" goes 9, 99, then 999 is capped to 256 and stays at 256, and the final min
        // returns 255.
        value = std::min<long long>(value * 10 + (*p - L'0'), max + 1LL);
        ++p;
    }
    return static_cast<int>(std::min<long long>(value, max));
}

// A non-numeric value, such as a string, shows as 0.
long long ShownNumber(const Json::Value& v) {
    return v.isNumeric() ? jsonx::ToInt64(v) : 0;
}

// The error-code overload does not throw. A missing file or any error counts as "not the same", so
// the copy goes on and fails later, on the read or the write.
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// Reads a whole file no larger than a gun file.
bool ReadSource(const fs::path& source, std::string& data, core::FileOrigin& origin) {
    // The size is checked before reading, so an oversized file is never loaded. The read length is
    // checked again because the file can change between the two calls.
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(source, ec);
    if (ec || size > ShootFile::kMaxFileSize) {
        return false;
    }
    return core::ReadWholeFile(source, data, core::kNoSizeLimit, nullptr, &origin) &&
           data.size() <= ShootFile::kMaxFileSize;
}

// Copies source over target byte for byte; the target changes only when all of the source was
// read and the new content is in place.
ShootCopyResult CopyWhole(const fs::path& source, const fs::path& target, bool gunFileOnly) {
    // Checked first, so copying a file onto itself answers kSameFile before anything is read or
    // written.
    if (SameFile(source, target)) {
        return ShootCopyResult::kSameFile;
    }
    std::string data;
    core::FileOrigin origin;
    if (!ReadSource(source, data, origin)) {
        return ShootCopyResult::kUnreadable;
    }
    // Only an import asks for a valid gun file; reset and export copy whatever bytes the source
    // holds.
    if (gunFileOnly) {
        Json::Value doc;
        if (!CJsonFileUtil::ParseText(data, doc) || !ValidateShootFile(doc)) {
            return ShootCopyResult::kNotAGunFile;
        }
    }
    std::string error;
    // When the write fails the target is left as it was, and the reason goes only to the debug
    // output.
    if (!core::WriteFileAtomic(target, data, &error, origin.AsCopy())) {
        core::OutputDebugString("recoil file not written: " + error + "\n");
        return ShootCopyResult::kWriteFailed;
    }
    return ShootCopyResult::kCopied;
}

// A copy into one of the user's gun files, whose outcome is noted for the user as every save of
// the user's files is. An export's is not: its file is one the user chose, outside the folder.
ShootCopyResult CopyIntoUserFile(const fs::path& source, const fs::path& target, bool gunFileOnly) {
    const ShootCopyResult result = CopyWhole(source, target, gunFileOnly);
    // kSameFile, kUnreadable and kNotAGunFile touch nothing. Only an attempted write is noted,
    // together with whether it succeeded.
    if (result == ShootCopyResult::kCopied || result == ShootCopyResult::kWriteFailed) {
        core::NoteSave(target, result == ShootCopyResult::kCopied);
    }
    return result;
}

}  // namespace

// For example, gun 2 gives "ShootData_2.Shoot". The gun number is not range-checked here.
std::string ShootFile::FileName(int gun) {
    return "ShootData_" + std::to_string(gun) + ".Shoot";
}

// Only the structure is checked: actions, buttons and delays may hold any values, and an empty
// "Events" array passes.
bool ValidateShootFile(const Json::Value& doc) {
    if (!doc.isObject()) {
        return false;
    }
    const Json::Value& events = jsonx::Get(doc, "Events");
    if (!events.isArray() || events.size() > static_cast<Json::ArrayIndex>(ShootFile::kMaxEvents)) {
        return false;
    }
    for (const Json::Value& ev : events) {
        if (!ev.isObject()) {
            return false;
        }
        const Json::Value& type = jsonx::Get(ev, "Type");
        // A boolean "Type" is refused even though it is not a number of the event kinds.
        if (!type.isIntegral() || type.isBool()) {
            return false;
        }
        const long long t = jsonx::ToInt64(type);
        if (t != ShootFile::kTypeButton && t != ShootFile::kTypeMoveX &&
            t != ShootFile::kTypeMoveY) {
            return false;
        }
    }
    return true;
}

CControlUI* CShootControlUI::CreateControl() {
    return new CShootControlUI;
}

// Answers "ShootControl" with this page; any other name goes to the layout base.
LPVOID CShootControlUI::GetInterface(LPCTSTR pstrName) {
    if (CDuiString(pstrName) == L"ShootControl") {
        return static_cast<CShootControlUI*>(this);
    }
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

// With m_userDir empty this is a bare relative name, which is why the callers check the folder
// first.
fs::path CShootControlUI::UserFile(int gun) const {
    return core::ToPath(m_userDir) / ShootFile::FileName(gun);
}

fs::path CShootControlUI::DefaultFile(int gun) const {
    return core::ToPath(m_defaultDir) / ShootFile::FileName(gun);
}

CControlUI* CShootControlUI::Child(const wchar_t* name) {
    return FindInSubtree(this, name);
}

// Children are looked up once here. Any the skin lacks stay null, and each later use checks for
// null.
void CShootControlUI::InitPage() {
    for (int g = 0; g < ShootFile::kGuns; ++g) {
        m_gunOptions[g] =
            dynamic_cast<COptionUI*>(Child(CDuiString::Formatted(L"shoot_gun_op_%d", g).GetData()));
    }
    for (int b = 0; b < ShootFile::kBullets; ++b) {
        m_bulletOptions[b] =
            dynamic_cast<COptionUI*>(Child(CDuiString::Formatted(L"bullet_op_%d", b).GetData()));
    }
    m_gunPictures = dynamic_cast<CTabLayoutUI*>(Child(L"shoot_image_display_switch"));
    m_bulletIndex = Child(L"bullet_select_index");
    m_xCheck = dynamic_cast<COptionUI*>(Child(L"bullet_x_check"));
    m_yCheck = dynamic_cast<COptionUI*>(Child(L"bullet_y_check"));
    m_xEdit = Child(L"bullet_x_eidt");
    m_yEdit = Child(L"bullet_y_eidt");
    m_delayEdit = Child(L"bullet_delay_eidt");

    // Without the device's folder there are no files to look after (and a relative name would
    // land in the working folder).
    for (int g = 0; g < ShootFile::kGuns && !m_userDir.IsEmpty(); ++g) {
        const fs::path file = UserFile(g);
        CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
        // Any non-null result, even a document that is no gun file, counts as present and is left
        // alone.
        const Json::Value doc = CJsonFileUtil::ReadJsonFileAt(file, state);
        if (!doc.isNull()) {
            continue;
        }
        // A missing file goes straight to the default. A damaged file is replaced only when it
        // could be set aside; otherwise it stays untouched.
        if (state == CJsonFileUtil::ReadState::Unparsable ||
            state == CJsonFileUtil::ReadState::Unreadable) {
            // The user's data is kept aside, never silently replaced.
            if (!core::KeepAsideForSave(file)) {
                continue;
            }
        }
        // RestoreDefaultShootData also calls SelectBullet. With m_bullet still -1, the first
        // restore clamps it to bullet 0 and shows that bullet.
        RestoreDefaultShootData(g);
    }
}

void CShootControlUI::SelectGun(int gun) {
    for (COptionUI* option : m_gunOptions) {
        if (option != nullptr) {
            option->Selected(false, false);
        }
    }
    // Out-of-range numbers are clamped: SelectGun(7) picks gun 3 and SelectGun(-1) picks gun 0.
    m_gun = std::clamp(gun, 0, ShootFile::kGuns - 1);
    if (m_gunOptions[m_gun] != nullptr) {
        m_gunOptions[m_gun]->Selected(true, false);
    }
    if (m_gunPictures != nullptr) {
        m_gunPictures->SelectItem(m_gun, false);
    }
}

void CShootControlUI::SelectBullet(int bullet) {
    for (COptionUI* option : m_bulletOptions) {
        if (option != nullptr) {
            option->Selected(false, false);
        }
    }
    // Clamping makes SelectNextBullet stop at 29 and SelectPrevBullet stop at 0, with no
    // wrap-around.
    m_bullet = std::clamp(bullet, 0, ShootFile::kBullets - 1);
    if (m_bulletOptions[m_bullet] != nullptr) {
        m_bulletOptions[m_bullet]->Selected(true, false);
    }
    if (m_bulletIndex != nullptr) {
        // Shown one-based, so bullet 0 displays "1".
        m_bulletIndex->SetText(CDuiString::Formatted(L"%d", m_bullet + 1));
    }
    ShowCurrentBullet();
}

// Sets the option's state and its matching caption together, so the two cannot disagree.
void CShootControlUI::SetDirectionText(COptionUI* option, bool selected, const wchar_t* selectedKey,
                                       const wchar_t* clearKey) {
    if (option == nullptr) {
        return;
    }
    option->Selected(selected, false);
    option->SetText(selected ? selectedKey : clearKey);
}

// Out-of-range arguments or no folder leave the values already shown in place.
void CShootControlUI::ShowBullet(int gun, int bullet) {
    if (gun < 0 || gun >= ShootFile::kGuns || bullet < 0 || bullet >= ShootFile::kBullets ||
        m_userDir.IsEmpty()) {
        return;
    }
    // Nothing is cached, so a change made to the file outside the page shows on the next call.
    const Json::Value doc = CJsonFileUtil::ReadJsonFile(core::FromPath(UserFile(gun)));
    const Json::Value& events = jsonx::Get(doc, "Events");
    // Bullet b starts at event 6b. For bullet 2, first is 12, so events 14 and 15 are its
    // horizontal and vertical moves.
    const auto first = static_cast<Json::ArrayIndex>(bullet * ShootFile::kEventsPerBullet);
    const Json::Value& x = jsonx::At(events, first + 2);
    const Json::Value& y = jsonx::At(events, first + 3);
    // The comparison ignores case, so "Down" also selects the option; any other action, or none,
    // shows it clear.
    auto isDown = [](const Json::Value& ev) {
        return CDuiString::FromUtf8(jsonx::ToString(jsonx::Get(ev, "Action")))
                   .CompareNoCase(L"down") == 0;
    };
    SetDirectionText(m_xCheck, isDown(x), kLeftKey, kRightKey);
    SetDirectionText(m_yCheck, isDown(y), kUpKey, kDownKey);
    // The delay is taken from the vertical move (slot 3), the only event BulletEvent gives the
    // user's delay.
    const std::pair<CControlUI*, long long> shown[] = {
        {m_xEdit, ShownNumber(jsonx::Get(x, "Button"))},
        {m_yEdit, ShownNumber(jsonx::Get(y, "Button"))},
        {m_delayEdit, ShownNumber(jsonx::Get(y, "Delay"))},
    };
    for (const auto& [edit, value] : shown) {
        if (edit != nullptr) {
            edit->SetText(CDuiString::FromUtf8(std::to_string(value)));
        }
    }
}

// Answers false for bad arguments, for a damaged file that could not be set aside, or for a failed
// write.
bool CShootControlUI::SaveBullet(int gun, int bullet) {
    if (gun < 0 || gun >= ShootFile::kGuns || bullet < 0 || bullet >= ShootFile::kBullets ||
        m_userDir.IsEmpty()) {
        return false;
    }
    // The shown values first: restoring a damaged file below shows the default's.
    const int x = LeadingNumber(m_xEdit != nullptr ? m_xEdit->GetText() : CDuiString(),
                                ShootFile::kMaxDistance);
    const int y = LeadingNumber(m_yEdit != nullptr ? m_yEdit->GetText() : CDuiString(),
                                ShootFile::kMaxDistance);
    const int delay = LeadingNumber(m_delayEdit != nullptr ? m_delayEdit->GetText() : CDuiString(),
                                    ShootFile::kMaxDelay);
    // A selected option saves "down", matching the left and up captions that ShowBullet gives a
    // "down" move.
    const char* xDir = m_xCheck != nullptr && m_xCheck->IsSelected() ? "down" : "up";
    const char* yDir = m_yCheck != nullptr && m_yCheck->IsSelected() ? "down" : "up";
    const fs::path file = UserFile(gun);
    CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
    CJsonFileUtil::FileStamp read;
    // The stamp from this read supplies the origin handed to the final write.
    Json::Value doc = CJsonFileUtil::ReadJsonFileAt(file, state, nullptr, &read);
    if (!doc.isObject()) {
        // A file that does not hold a document gets the gun's default back first (the damaged
        // one kept aside), so the other bullets are real bullets and not empty events.
        if (state != CJsonFileUtil::ReadState::Missing && !core::KeepAsideForSave(file)) {
            return false;
        }
        RestoreDefaultShootData(gun);
        doc = CJsonFileUtil::ReadJsonFileAt(file, state, nullptr, &read);
        // When the default could not be copied either, the bullet is written into a new empty
        // document.
        if (!doc.isObject()) {
            doc = Json::Value(Json::objectValue);
        }
    }

    Json::Value& events = jsonx::ArrayMember(doc, "Events");
    const int first = bullet * ShootFile::kEventsPerBullet;
    // Bullets before this one that the file lacks become still bullets, never empty events.
    for (int i = 0; i < first; ++i) {
        const auto at = static_cast<Json::ArrayIndex>(i);
        if (at >= events.size() || !events[at].isObject()) {
            events[at] = BulletEvent(i % ShootFile::kEventsPerBullet, "up", 0, "up", 0, 0);
        }
    }
    // Only this bullet's six events are overwritten; later events keep their values.
    for (int slot = 0; slot < ShootFile::kEventsPerBullet; ++slot) {
        events[static_cast<Json::ArrayIndex>(first + slot)] =
            BulletEvent(slot, xDir, x, yDir, y, delay);
    }
    // The clamped values are written back, so the edits show what was saved; for example, "300"
    // becomes "255".
    const std::pair<CControlUI*, int> shown[] = {{m_xEdit, x}, {m_yEdit, y}, {m_delayEdit, delay}};
    for (const auto& [edit, value] : shown) {
        if (edit != nullptr) {
            edit->SetText(CDuiString::Formatted(L"%d", value));
        }
    }
    return CJsonFileUtil::WriteJsonFileAt(file, doc, nullptr, read.Origin());
}

// Reads the option's current state and gives it the same caption pair that ShowBullet uses.
void CShootControlUI::ToggleXDirection() {
    if (m_xCheck != nullptr) {
        m_xCheck->SetText(m_xCheck->IsSelected() ? kLeftKey : kRightKey);
    }
}

void CShootControlUI::ToggleYDirection() {
    if (m_yCheck != nullptr) {
        m_yCheck->SetText(m_yCheck->IsSelected() ? kUpKey : kDownKey);
    }
}

// The gun is clamped before the folder check. A missing folder is reported as kUnreadable, since
// there is no separate result for it.
ShootCopyResult CShootControlUI::RestoreDefaultShootData(int gun) {
    gun = std::clamp(gun, 0, ShootFile::kGuns - 1);
    if (m_userDir.IsEmpty() || m_defaultDir.IsEmpty()) {
        return ShootCopyResult::kUnreadable;
    }
    // Creates the user folder so that the first copy for a new device has somewhere to go; the
    // outcome is not checked.
    core::EnsureDir(UserFile(gun).parent_path());
    // The default is copied without the gun-file check.
    const ShootCopyResult result = CopyIntoUserFile(DefaultFile(gun), UserFile(gun), false);
    // Re-shows the current bullet even when nothing was copied.
    SelectBullet(m_bullet);
    return result;
}

ShootCopyResult CShootControlUI::ImportShootData(const CDuiString& path) {
    if (path.IsEmpty() || m_userDir.IsEmpty()) {
        return ShootCopyResult::kNoPath;
    }
    // Always writes the current gun's file. A source that is no gun file answers kNotAGunFile and
    // leaves the user file as it was.
    const ShootCopyResult result = CopyIntoUserFile(core::ToPath(path), UserFile(m_gun), true);
    SelectBullet(m_bullet);
    return result;
}

ShootCopyResult CShootControlUI::ExportShootData(const CDuiString& path) {
    if (path.IsEmpty() || m_userDir.IsEmpty()) {
        return ShootCopyResult::kNoPath;
    }
    // Called directly, so the export is not noted as a save. Exporting onto the user file itself
    // answers kSameFile.
    return CopyWhole(UserFile(m_gun), core::ToPath(path), false);
}

}  // namespace pages
