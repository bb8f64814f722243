// The update check's data side: the update list built from the catalogue and the versions the
// devices report, the rows worth asking about, what each list row shows before and after its
// answer, the overall outcome, and the files and folders of the check ("updatetime.config", the
// download folder). No window is touched here.
#pragma once

#include <filesystem>
#include <vector>

#include "link/HidCommandChannel.h"
#include "platform/core/DuiString.h"
#include "tables/DeviceTables.h"
#include "update/UpdateQuery.h"

namespace update {

// What the device bar offers the update list: at position k (the model row k of the device
// tables, which is catalogue row k) the command channel of the attached device, or null.
class UpdateVersionSource {
public:
    virtual ~UpdateVersionSource() = default;
    virtual CHidCommandChannel* CommandChannelAt(int position) = 0;
};

// One row per catalogue row, in catalogue order, the program row last. A device row gets the
// version of its device: the receiver's when the channel runs through a receiver whose link is
// up (the row's LinkMode becomes -1), else the wired interface's; 0 when no device is attached or
// its channel is closed. The program row gets installedVersion.
std::vector<UpdateItem> BuildUpdateItemList(UpdateVersionSource* source, int installedVersion);
std::vector<UpdateItem> BuildUpdateItemList(UpdateVersionSource* source);
// The rows that have a version, in order.
std::vector<UpdateItem> RowsWithVersion(const std::vector<UpdateItem>& list);

// The list row a catalogue row starts with: state 7, its name ("AP" for the program row), its
// current version text.
UpdateCheckResult InitialResult(const UpdateItem& row);
// An answer made ready for its list row: a failed query shows state 0 with the row's own texts;
// every result carries the row's list name.
UpdateCheckResult ResultForRow(const UpdateItem& row, UpdateCheckResult answer);

// The overall status shown when every answer is in.
enum UpdateCheckStatus : int {
    kStatusChecking = 0,
    kStatusHaveUpdates = 1,
    kStatusNoAnswer = 2,
    kStatusUpdating = 3,
    kStatusUpToDate = 4,
};
// 1 when a row is ticked; 4 when every query gave a usable answer (and there was one); else 2.
int OverallStatus(int rows, int usableAnswers, bool anyTicked);

// Today's date as "Y-M-D" without leading zeros (local time).
CDuiString TodayText();
// "updatetime.config" in the user data folder: {"updatelasttime":{"value":"Y-M-D"}}.
std::filesystem::path UpdateTimeFile();
// The stored date, empty when there is none.
CDuiString ReadLastCheckDate();
bool WriteLastCheckDate(const CDuiString& date);
// The folder a download stage would use: private to the user (mode 0700), created when missing.
// No stage downloads yet, so the check never asks for it and the data folder holds none.
std::filesystem::path DownloadDir();

}  // namespace update
