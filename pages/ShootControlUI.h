// The recoil page of the mouse page: for each of four guns a pattern of thirty bullets, each a
// left click followed by a horizontal and a vertical pointer move with a delay. The page shows and
// edits one bullet of one gun at a time and keeps no copy of the patterns: every display reads the
// gun's file "ShootData_<gun>.Shoot" in the device's user folder and every save rewrites it
// (atomically, keeping what it does not write). Bullet b is the six events 6b to 6b+5 of the
// file's "Events" array (see ShootFile below). Distances are limited to 0-255 and delays to
// 0-65535 on save, the ranges the mouse keeps.
//
// A missing or unreadable user file is replaced by the program's default copy of that gun at
// set-up (a damaged one is kept aside as "<name>.bad" first). Reset, import and export copy a file
// byte for byte after reading it whole; the target is replaced atomically, and a missing or
// unreadable source, or a source that is the target, leaves it untouched. An import must be a gun
// file (ValidateShootFile) or it is refused. The page never talks to the device; the main window
// drives it by the names of its children. UI thread only.
#pragma once

#include <json/json.h>

#include <filesystem>
#include <string>

#include "platform/ui/UIlib.h"

namespace pages {

// The recoil file layout shared by the page and the mouse's recoil writer.
struct ShootFile {
    static constexpr int kGuns = 4;
    static constexpr int kBullets = 30;
    static constexpr int kEventsPerBullet = 6;
    static constexpr int kMaxEvents = kBullets * kEventsPerBullet;
    // Larger files are not gun files; they are not read.
    static constexpr std::uintmax_t kMaxFileSize = 1u << 20;
    static constexpr int kMaxDistance = 255;
    static constexpr int kMaxDelay = 65535;
    // Event types of a gun file: mouse button, horizontal move, vertical move.
    static constexpr int kTypeButton = 1;
    static constexpr int kTypeMoveX = 4;
    static constexpr int kTypeMoveY = 5;

    // "ShootData_<gun>.Shoot".
    static std::string FileName(int gun);
};

// Why an import or a copy did nothing.
enum class ShootCopyResult {
    kCopied,
    kNoPath,       // an empty path: nothing to do
    kUnreadable,   // the source is missing, unreadable or larger than a gun file
    kNotAGunFile,  // the source is no gun file (import only)
    kSameFile,     // the source is the target
    kWriteFailed,
};

// True when doc is a JSON object whose "Events" array holds at most 180 objects, each with an
// integral "Type" of 1, 4 or 5.
bool ValidateShootFile(const Json::Value& doc);

class CShootControlUI : public DuiLib::CHorizontalLayoutUI {
public:
    CShootControlUI() = default;
    ~CShootControlUI() override = default;
    static DuiLib::CControlUI* CreateControl();
    LPCTSTR GetClass() const override { return L"ShootControlUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // The device's user folder and the program's default folder.
    void SetDataDir(const CDuiString& folder) { m_userDir = folder; }
    void SetDefaultDataDir(const CDuiString& folder) { m_defaultDir = folder; }
    std::filesystem::path UserFile(int gun) const;
    std::filesystem::path DefaultFile(int gun) const;

    // Finds the page's children and repairs the four user files from the defaults.
    void InitPage();
    // Gun i (clamped to 0-3) becomes current, with its option and picture. The bullet shown does
    // not change; the caller shows the current bullet of the new gun.
    void SelectGun(int gun);
    int GetCurrentGun() const { return m_gun; }
    // Bullet i (clamped to 0-29) becomes current and is shown.
    void SelectBullet(int bullet);
    void SelectNextBullet() { SelectBullet(m_bullet + 1); }
    void SelectPrevBullet() { SelectBullet(m_bullet - 1); }
    int GetCurrentBullet() const { return m_bullet; }
    void ShowBullet(int gun, int bullet);
    void ShowCurrentBullet() { ShowBullet(m_gun, m_bullet); }
    // Writes the shown values as that bullet (clamped, and shown clamped). False when nothing was
    // written.
    bool SaveBullet(int gun, int bullet);
    bool SaveCurrentBullet() { return SaveBullet(m_gun, m_bullet); }
    // The direction captions follow the options.
    void ToggleXDirection();
    void ToggleYDirection();
    // Copies the gun's default file over its user file, then shows the current bullet.
    ShootCopyResult RestoreDefaultShootData(int gun);
    ShootCopyResult ResetCurrentGun() { return RestoreDefaultShootData(m_gun); }
    // Copies the gun file at path over the current gun's user file, then shows the current bullet.
    ShootCopyResult ImportShootData(const CDuiString& path);
    // Copies the current gun's user file to path.
    ShootCopyResult ExportShootData(const CDuiString& path);

private:
    DuiLib::CControlUI* Child(const wchar_t* name);
    void SetDirectionText(DuiLib::COptionUI* option, bool selected, const wchar_t* selectedKey,
                          const wchar_t* clearKey);

    DuiLib::COptionUI* m_gunOptions[ShootFile::kGuns] = {};
    DuiLib::COptionUI* m_bulletOptions[ShootFile::kBullets] = {};
    DuiLib::CTabLayoutUI* m_gunPictures = nullptr;
    DuiLib::CControlUI* m_bulletIndex = nullptr;
    DuiLib::COptionUI* m_xCheck = nullptr;
    DuiLib::COptionUI* m_yCheck = nullptr;
    DuiLib::CControlUI* m_xEdit = nullptr;
    DuiLib::CControlUI* m_yEdit = nullptr;
    DuiLib::CControlUI* m_delayEdit = nullptr;
    int m_gun = 0;
    int m_bullet = -1;
    CDuiString m_userDir;
    CDuiString m_defaultDir;
};

}  // namespace pages
