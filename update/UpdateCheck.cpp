/*
 * Builds the update list from the catalogue table and the versions the attached devices report,
 * keeps only the rows worth asking about, and shapes what each list row shows before and after its
 * answer. OverallStatus combines the answers into one outcome. The rest keeps the last check date
 * as JSON in the user data folder and prepares the download folder.
 */
#include "update/UpdateCheck.h"

#include <ctime>
#include <system_error>

#include "link/JsonFileUtil.h"
#include "platform/core/Paths.h"

namespace update {

namespace fs = std::filesystem;

namespace {

// A null or closed channel gives 0 and leaves linkMode alone; linkMode is only written, to -1,
// when the receiver's version is taken.
int DeviceVersion(CHidCommandChannel* channel, int& linkMode) {
    if (channel == nullptr || channel->IsOpen() == 0) {
        return 0;
    }
    if (channel->m_bWireless.load() != 0 && channel->QueryLinkStatus()) {
        linkMode = -1;
        return channel->m_receiverHid.m_attributes.VersionNumber;
    }
    return channel->m_wiredHid.m_attributes.VersionNumber;
}

}  // namespace

std::vector<UpdateItem> BuildUpdateItemList(UpdateVersionSource* source, int installedVersion) {
    std::vector<UpdateItem> list;
    list.reserve(g_UpdateItemTableCount);
    for (int row = 0; row < g_UpdateItemTableCount; ++row) {
        UpdateItem item = g_UpdateItemTable[row];
        item.Version = 0;
        list.push_back(item);
    }
    // The last row is skipped here (row + 1 < count) because it is the program row, set below.
    // With a null source every device row keeps 0.
    for (int row = 0; row + 1 < g_UpdateItemTableCount && source != nullptr; ++row) {
        list[row].Version = DeviceVersion(source->CommandChannelAt(row), list[row].LinkMode);
    }
    list.back().Version = installedVersion;
    return list;
}

std::vector<UpdateItem> BuildUpdateItemList(UpdateVersionSource* source) {
    return BuildUpdateItemList(source, ReadInstalledVersion());
}

std::vector<UpdateItem> RowsWithVersion(const std::vector<UpdateItem>& list) {
    std::vector<UpdateItem> rows;
    for (const UpdateItem& item : list) {
        if (item.Version != 0) {
            rows.push_back(item);
        }
    }
    return rows;
}

UpdateCheckResult InitialResult(const UpdateItem& row) {
    UpdateCheckResult r;
    r.state = kStateUpToDate;
    // A row whose Project is "ALL", in any case, is the program row.
    r.name = row.Project.CompareNoCase(L"ALL") == 0 ? CDuiString(L"AP") : row.ListName;
    // Family 0 keeps the catalogue's text; otherwise the version is shown as four hex digits, so
    // Version 0x105 gives "V0105".
    r.currentVersionText =
        row.Family == 0 ? row.VersionText
                        : CDuiString::Formatted(L"V%04x", static_cast<unsigned>(row.Version));
    return r;
}

UpdateCheckResult ResultForRow(const UpdateItem& row, UpdateCheckResult answer) {
    // A failed answer is replaced whole, so none of its own fields survive: the row gets its
    // initial texts with the unknown state.
    if (!answer.usable) {
        UpdateCheckResult failed = InitialResult(row);
        failed.state = kStateUnknown;
        answer = failed;
    }
    // This is set after the replacement, so even the program row ends up with its ListName here
    // rather than "AP".
    answer.name = row.ListName;
    return answer;
}

int OverallStatus(int rows, int usableAnswers, bool anyTicked) {
    if (anyTicked) {
        return kStatusHaveUpdates;
    }
    // rows > 0 keeps an empty check from counting as up to date: rows 0 with usable 0 give
    // kStatusNoAnswer, while rows 3 with usable 3 give kStatusUpToDate.
    if (rows > 0 && usableAnswers == rows) {
        return kStatusUpToDate;
    }
    return kStatusNoAnswer;
}

CDuiString TodayText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return CDuiString::Formatted(L"%d-%d-%d", local.tm_year + 1900, local.tm_mon + 1,
                                 local.tm_mday);
}

fs::path UpdateTimeFile() {
    return core::UserDataDir() / "updatetime.config";
}

CDuiString ReadLastCheckDate() {
    const Json::Value doc = CJsonFileUtil::ReadJsonFile(core::FromPath(UpdateTimeFile()));
    // A missing or unreadable file, or any other shape, gives the empty string.
    if (!doc.isObject()) {
        return {};
    }
    const Json::Value& last = doc["updatelasttime"];
    if (!last.isObject() || !last["value"].isString()) {
        return {};
    }
    return JsonToDuiString(last["value"].asString());
}

bool WriteLastCheckDate(const CDuiString& date) {
    // The file is rewritten with this one key, so anything else it held is dropped.
    Json::Value doc(Json::objectValue);
    doc["updatelasttime"]["value"] = date.ToUtf8();
    return CJsonFileUtil::WriteJsonFile(core::FromPath(UpdateTimeFile()), doc);
}

fs::path DownloadDir() {
    const fs::path dir = core::UserDataDir() / "UpdateData";
    std::error_code ec;
    // create_directories returns false when the folder already existed, so exists covers that case
    // before permissions are replaced by owner-only ones. Errors land in ec and are not reported,
    // and the path is returned either way.
    if (fs::create_directories(dir, ec) || fs::exists(dir, ec)) {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    return dir;
}

}  // namespace update
