#include "link/Profiledata.h"

#include "link/JsonHelpers.h"
#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/core/SaveRefusals.h"

namespace fs = std::filesystem;

namespace {

// Keeps a damaged file aside before it is replaced. A file beyond any JSON file's size (a sparse
// or foreign file) is not copied: the copy could fill the disk. It counts as not kept, so the
// file is left alone. A link is set aside itself, whatever the size of what it points to.
bool KeepDamagedAside(const fs::path& file) {
    std::error_code ec;
    const fs::file_status named = fs::symlink_status(file, ec);
    if (fs::is_regular_file(named) && fs::file_size(file, ec) > CJsonFileUtil::kMaxFileSize &&
        !ec) {
        return false;
    }
    return core::KeepAside(file);
}

}  // namespace

CBasicProfiledata::CBasicProfiledata() = default;

CBasicProfiledata::~CBasicProfiledata() = default;

CDuiString CBasicProfiledata::ModelUserDataDir(const CDuiString& model) {
    return core::FromPath(core::UserDataDir() / core::ToPath(model)) + L"/";
}

bool CBasicProfiledata::IsSafeFileStem(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos ||
        name.find("..") != std::string::npos) {
        return false;
    }
    return IsValidUtf8(name);
}

CDuiString CBasicProfiledata::ProfilePathFor(const CDuiString& model, const CDuiString& profileId) {
    // Profile ids come from profile lists and imported files: one that would lead out of the
    // model's folder names no file.
    if (!IsSafeFileStem(profileId.ToUtf8())) {
        return CDuiString();
    }
    return ModelUserDataDir(model) + profileId + L".Json";
}

CDuiString CBasicProfiledata::FactoryProfilePathFor(const CDuiString& model) {
    return core::FromPath(core::InstallDir() / "DefaultData" / "DefaultDataJason" /
                          core::ToPath(model + L".Json"));
}

CDuiString CBasicProfiledata::LightConfigPathFor(const CDuiString& model,
                                                 const CDuiString& lightConfigName) {
    return ModelUserDataDir(model) + lightConfigName + L".config";
}

void CBasicProfiledata::SetProfilePath(const CDuiString& path) {
    if (!path.IsEmpty()) {
        m_profilePath = path;
    }
}

void CBasicProfiledata::SetDefaultProfilePath(const CDuiString& path) {
    if (!path.IsEmpty()) {
        m_defaultProfilePath = path;
    }
}

void CBasicProfiledata::SetConfigPath(const CDuiString& path) {
    m_configPath = path;
}

void CBasicProfiledata::SetDeviceIndex(int index) {
    if (index >= 0 && index <= kMaxDeviceIndex) {
        m_deviceIndex = index;
    }
}

Json::Value CBasicProfiledata::ReadFactoryEntry() const {
    if (m_defaultProfilePath.IsEmpty()) {
        return Json::Value();
    }
    CJsonFileUtil::ReadState state;
    Json::Value root = CJsonFileUtil::ReadJsonFileAt(core::ToPath(m_defaultProfilePath), state);
    const Json::Value& entry =
        jsonx::At(jsonx::Get(root, "Device"), static_cast<Json::ArrayIndex>(m_deviceIndex));
    return entry.isObject() ? entry : Json::Value();
}

Json::Value* CBasicProfiledata::KnownRoot(const fs::path& file, bool exact) {
    if (!m_known.stamp.known || m_known.path != file || (exact && !m_known.exact)) {
        return nullptr;
    }
    if (!CJsonFileUtil::Unchanged(file, m_known.stamp)) {
        Forget();
        return nullptr;
    }
    return &m_known.root;
}

bool CBasicProfiledata::WriteKnown(const fs::path& file, Json::Value&& root, bool damaged,
                                   bool rootExact, const core::FileOrigin& readFrom) {
    // Whatever happens below, the kept document is good again only once the file is written.
    Forget();
    // A file too large to be read back would lose the user everything in it from the next load
    // on: it is refused before anything, the ".bad" copy included, is replaced.
    std::string text;
    if (!CJsonFileUtil::FileText(file, root, text)) {
        return core::NoteSave(file, false);
    }
    if (damaged && !KeepDamagedAside(file)) {
        core::OutputDebugString(std::string_view(
            "profile not written, no copy of the old file could be kept: " + file.string() + "\n"));
        return core::NoteSave(file, false);
    }
    // The write notes its own outcome.
    CJsonFileUtil::FileStamp stamp;
    if (!CJsonFileUtil::WriteFileTextAt(file, text, &stamp, readFrom)) {
        return false;
    }
    if (stamp.known) {
        Json::Value& entry =
            jsonx::ArrayMember(root, "Device")[static_cast<Json::ArrayIndex>(m_deviceIndex)];
        const bool exact = rootExact && CJsonFileUtil::MatchReadBack(entry);
        m_known = KnownFile{file, stamp, std::move(root), exact, true};
    }
    return true;
}

Json::Value CBasicProfiledata::LoadEntry(Json::Value& doc, const CDuiString& path) {
    if (path.IsEmpty()) {
        doc = ReadFactoryEntry();
        return doc;
    }
    const fs::path file = core::ToPath(path);
    const auto index = static_cast<Json::ArrayIndex>(m_deviceIndex);
    if (const Json::Value* known = KnownRoot(file, true)) {
        const Json::Value& entry = jsonx::At(jsonx::Get(*known, "Device"), index);
        if (entry.isObject()) {
            // Loading again what was just saved, the usual case, needs no copy.
            if (doc != entry) {
                doc = entry;
            }
            return doc;
        }
    }
    CJsonFileUtil::ReadState state;
    CJsonFileUtil::FileStamp stamp;
    Json::Value root = m_json.ReadJsonFileAt(file, state, nullptr, &stamp);

    const Json::Value& devices = jsonx::Get(root, "Device");
    const Json::Value& entry = jsonx::At(devices, index);
    if (entry.isObject()) {
        doc = entry;
        m_known = KnownFile{file, stamp, std::move(root), true, false};
        return doc;
    }
    Forget();

    // The entry is missing: take the factory one and write it back. Anything in the file that is
    // about to be replaced without being understood is kept aside first.
    doc = ReadFactoryEntry();
    bool damaged = false;
    bool rootExact = false;
    switch (state) {
        case CJsonFileUtil::ReadState::Missing:
            rootExact = true;
            break;
        case CJsonFileUtil::ReadState::Unreadable:
        case CJsonFileUtil::ReadState::Unparsable:
            damaged = true;
            rootExact = true;  // replaced by a new document
            break;
        case CJsonFileUtil::ReadState::Ok:
            damaged =
                !root.isObject() || !(devices.isNull() || devices.isArray()) || !entry.isNull();
            if (!damaged) {
                // Text the writer would not give back whole (not UTF-8, text after the value,
                // ...). Checked only here, as it costs more than the read and most loads find
                // their entry and write nothing.
                bool unchanged = false;
                bool keepsText = CJsonFileUtil::RewriteKeepsFile(file, stamp, root, unchanged);
                damaged = !unchanged || !keepsText;
                rootExact = !damaged;
            } else {
                rootExact = !root.isObject();  // replaced by a new document
            }
            break;
    }
    if (!root.isObject()) {
        root = Json::Value(Json::objectValue);
    }
    jsonx::ArrayMember(root, "Device")[index] = doc;
    if (!rootExact) {
        // What is kept of a damaged document is checked as it will be written.
        rootExact = CJsonFileUtil::MatchReadBack(root);
    }
    WriteKnown(file, std::move(root), damaged, rootExact, stamp.Origin());
    return doc;
}

Json::Value CBasicProfiledata::LoadProfile(const CDuiString& path) {
    return LoadEntry(m_profile, path);
}

Json::Value CBasicProfiledata::LoadConfig(const CDuiString& path) {
    return LoadEntry(m_config, path);
}

Json::Value CBasicProfiledata::LoadLightInfoFile(const CDuiString& path) {
    CJsonFileUtil::ReadState state;
    fs::path file = core::ToPath(path);
    m_lightInfoDoc = path.IsEmpty() ? Json::Value() : m_json.ReadJsonFileAt(file, state);
    m_lightInfoDir = file.parent_path();
    return m_lightInfoDoc;
}

bool CBasicProfiledata::SaveProfile() {
    return SaveDeviceEntry(m_profile, m_profilePath);
}

bool CBasicProfiledata::SaveDeviceEntry(Json::Value entry, CDuiString path) {
    if (path.IsEmpty()) {
        return false;
    }
    const fs::path file = core::ToPath(path);
    const auto index = static_cast<Json::ArrayIndex>(m_deviceIndex);
    // The file as this object last wrote it, unchanged since: nothing in it needs reading again.
    if (m_known.written && KnownRoot(file, false)) {
        Json::Value root = std::move(m_known.root);
        const bool rootExact = m_known.exact;
        const core::FileOrigin from = m_known.stamp.Origin();
        jsonx::ArrayMember(root, "Device")[index] = std::move(entry);
        return WriteKnown(file, std::move(root), false, rootExact, from);
    }
    CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
    bool keepsText = false;
    Json::Value root;
    bool unchanged = false;
    // The file the document comes from, whose permissions the rewrite keeps.
    CJsonFileUtil::FileStamp read;
    if (m_known.stamp.known && m_known.exact && m_known.path == file) {
        // Parsed at a load and unchanged since: whether a rewrite keeps the file's text is all
        // that is left to find out, and that needs its bytes, not another parse.
        keepsText = CJsonFileUtil::RewriteKeepsFile(file, m_known.stamp, m_known.root, unchanged);
        if (unchanged) {
            root = std::move(m_known.root);
            read = m_known.stamp;
        }
    }
    Forget();
    if (!unchanged) {
        root = m_json.ReadJsonFileAt(file, state, &keepsText, &read);
    }
    bool damaged =
        state == CJsonFileUtil::ReadState::Unreadable ||
        state == CJsonFileUtil::ReadState::Unparsable ||
        (state == CJsonFileUtil::ReadState::Ok &&
         (!keepsText || !root.isObject() ||
          !(jsonx::Get(root, "Device").isNull() || jsonx::Get(root, "Device").isArray())));
    // A file read back whole is all exact; of anything else only what is kept is checked.
    bool rootExact = state != CJsonFileUtil::ReadState::Ok || (keepsText && root.isObject());
    if (!root.isObject()) {
        root = Json::Value(Json::objectValue);
    }
    jsonx::ArrayMember(root, "Device")[index] = std::move(entry);
    if (!rootExact) {
        rootExact = CJsonFileUtil::MatchReadBack(root);
    }
    return WriteKnown(file, std::move(root), damaged, rootExact, read.Origin());
}

bool CBasicProfiledata::SaveConfig(CDuiString path) {
    return SaveDeviceEntry(m_config, path);
}

bool CBasicProfiledata::WriteJson(Json::Value value, CDuiString path) {
    if (path.IsEmpty()) {
        return false;
    }
    return m_json.WriteJsonFile(path, value);
}
