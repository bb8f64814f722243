// The profile bar of a device page: a combo box of the device's named profiles, a name field,
// the profile buttons and the page's function tabs. It keeps the profile list file
// "ProfileList.ini" (JSON) and one "<id>.Json" file per profile in the device's folder in step
// with its combo box: item i of the combo is entry i of the list.
//
// Every operation rereads the list file, changes it and writes it back whole (members it does
// not know survive). Files are written atomically; an operation whose write fails leaves the
// combo as the files are and reports the failure. A damaged list file is kept aside as
// "ProfileList.ini.bad" before it is repaired (older copies move to "ProfileList.ini.bad.1" and
// on, see core::KeepAside); one that cannot be kept aside is not replaced. A name that is not
// UTF-8 is repaired to what the combo shows (a U+FFFD for each bad part). No profile file is
// removed or overwritten by a repair. The bar never talks to the device; the device page and
// the main window drive it. It runs on the UI thread; RestoreDefaultProfile may be requested from
// any thread and then runs once, later, on the UI thread.
#pragma once

#include <json/json.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "link/JsonFileUtil.h"
#include "platform/ui/UIlib.h"

namespace pages {

class CDeviceProfileUI : public DuiLib::CHorizontalLayoutUI {
public:
    static constexpr int kMaxProfiles = 50;
    static constexpr int kItemHeight = 30;
    static constexpr const wchar_t* kListFileName = L"ProfileList.ini";

    // RenameProfile's answers.
    static constexpr int kRenameDuplicate = 0;
    static constexpr int kRenameDone = 1;
    static constexpr int kRenameBlank = 2;
    static constexpr int kRenameAmpersand = 3;
    static constexpr int kRenameWriteFailed = -1;

    // What add, copy and import did.
    enum class AddResult {
        Added,
        LimitReached,  // 50 profiles exist; "message_text_32" was shown
        Cancelled,     // the macro question of an import was declined
        NothingToDo,   // no combo, no selected profile to copy, or the list file no longer
                       // holds the selected profile where the combo shows it
        Unreadable,    // the file to import holds no JSON object
        WriteFailed,
    };

    CDeviceProfileUI();
    ~CDeviceProfileUI() override;
    static DuiLib::CControlUI* CreateControl();

    LPCTSTR GetClass() const override { return L"DeviceProfileUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // 1 keyboard, 2 mouse, 3 mouse pad, 6 mouse through its receiver, 7 headset, 9 keyboard
    // through its receiver.
    void SetDeviceKind(int kind) { m_deviceKind = kind; }
    int GetDeviceKind() const { return m_deviceKind; }
    // The device's user data folder and the model's factory profile.
    void SetProfilePaths(const CDuiString& folder, const CDuiString& templatePath);

    // Reads the list (creating or repairing it), fills the combo, selects the stored profile and
    // shows the tabs of the device kind. Once per page: a second call does nothing.
    void LoadProfiles();
    // Selects combo item index and stores it as the selection; the combo sends "itemselect"
    // only when notify. An index outside the list, or a list that cannot be written, changes
    // nothing (false): the combo then shows the profile the list selects, wherever the user had
    // moved it.
    bool SelectProfile(int index, bool notify);
    int GetSelectedProfileIndex();
    CDuiString GetSelectedProfileId() const { return m_selectedId; }
    // The name the combo shows for the selected profile.
    CDuiString GetSelectedProfileName();
    // The id of the profile combo item index shows, as the list file names it; empty when the
    // file holds no usable entry for it there.
    CDuiString ProfileIdAt(int index);
    void ShowSelectedProfileName();
    CDuiString GetEditedProfileName();

    AddResult AddProfile();
    AddResult CopyProfile();
    int RenameProfile(const CDuiString& newName);
    // Removes the selected profile and its file, then selects the stored neighbour with an
    // "itemselect" so the page switches to a listed profile. The last profile stays.
    bool DeleteProfile();
    // Rewrites the selected profile's file from the factory profile (a headset keeps its custom
    // equaliser). Off the UI thread the request is queued and runs once on the UI thread.
    bool RestoreDefaultProfile();
    bool ExportProfile(const CDuiString& path, const std::vector<std::string>& macroGuids);
    AddResult ImportProfile(const CDuiString& path, const std::vector<std::string>& macroGuids);

    unsigned GetProfileCount();
    // The file of entry index of the list as GetProfileCount last read it; empty when there is
    // no such entry or its id is not a plain file name.
    CDuiString GetProfileFilePath(int index);

    // 1 lighting, 2 keys, 3 macros, 4 system, 5 pointer, 6 voice, 7 magic voice, 8 surround, 9
    // dual function (a tab the bar may lack: without it 9 only clears the other eight).
    void SelectOpTab(int tab);
    bool IsProfileMenuVisible();
    // The menu shows in the place of the tab row ("profile_op_tabs"), which hides while it is
    // open: the bar keeps its height.
    void ShowProfileMenu(bool visible);

private:
    DuiLib::CControlUI* Child(const wchar_t* name);
    // The combo and the name field show the stored selection (m_selectedId) again.
    void ShowStoredSelection();
    DuiLib::CComboUI* Combo();
    CDuiString ItemText(int index);
    bool NameTaken(const CDuiString& name, int except = -1);
    // True, after telling the user, when the combo holds as many profiles as there may be.
    bool AtProfileLimit(DuiLib::CComboUI* combo);
    // Whether entry index of the list is the profile combo item index shows.
    bool InStep(const Json::Value& list, int index);
    void AppendItem(const CDuiString& name);
    std::filesystem::path ListPath() const;
    std::filesystem::path ProfilePath(const std::string& id) const;
    Json::Value ReadTemplate() const;
    // The list file; null when missing or damaged (damaged is set then). read, when given,
    // receives the stamp of the file read, for the write of what was made of it.
    Json::Value ReadList(bool* damaged = nullptr, CJsonFileUtil::FileStamp* read = nullptr) const;
    // The list read to be changed and written back: as ReadList, and a list that is there but
    // cannot be read refuses the change, which the user is told of (core::NoteSaveRefused).
    Json::Value ReadListToChange(CJsonFileUtil::FileStamp* read) const;
    // Writes the list made of the one read as read describes it (see WriteJsonFileAt). This and
    // WriteProfileFile note their outcome for the user (core::NoteSave).
    bool WriteList(const Json::Value& list, const CJsonFileUtil::FileStamp& read) const;
    static bool WriteProfileFile(const std::filesystem::path& file, const Json::Value& doc,
                                 const core::FileOrigin& readFrom = {});
    // Makes a usable list of whatever the file holds, writing it back when it changed.
    Json::Value RepairList();
    static Json::Value NewEntry(const CDuiString& name, const std::string& id);
    // Writes a new profile from doc, appends its entry and item; undone when a write fails.
    // copiedFrom is the file doc was read from, when it was (a copy allows no more than it).
    AddResult AddFromDocument(Json::Value doc, const CDuiString& name,
                              const core::FileOrigin& copiedFrom = {});
    bool RestoreDefaultNow();
    void ApplyTabVisibility();

    int m_deviceKind = 0;
    CDuiString m_folder;
    CDuiString m_templatePath;
    CDuiString m_selectedId;
    Json::Value m_countDocument;
    int m_nameCounter = 0;
    bool m_loaded = false;
    DuiLib::CComboUI* m_combo = nullptr;
    // Shared with queued restore requests, which run only while the bar is alive.
    struct Life {
        CDeviceProfileUI* bar;
        std::atomic<bool> restorePending{false};
    };
    std::shared_ptr<Life> m_life;
};

}  // namespace pages
