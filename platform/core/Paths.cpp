#include "platform/core/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace core {

namespace fs = std::filesystem;

namespace {
fs::path EnvPath(const char* name) {
    const char* v = std::getenv(name);
    if (v && *v == '/') {
        return fs::path(v);
    }
    return fs::path();
}

// The home folder the user database gives the calling user; empty when it names none.
fs::path AccountHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return {};
    }
    return fs::path(found->pw_dir);
}

// A folder owned by the calling user, reached through whatever links lead to it.
bool OwnFolderAt(const fs::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// A real folder (not a link) owned by the calling user.
bool OwnDirectory(const fs::path& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

fs::path ProductFolder(fs::path base) {
    fs::path p = base / WideToUtf8(kProductName);
    EnsureDir(p);
    return p;
}
}  // namespace

fs::path ProgramDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return fs::current_path(ec);
    }
    return exe.parent_path();
}

fs::path InstallDir() {
    fs::path env = EnvPath("KORVANE_RESOURCES");
    if (!env.empty()) {
        return env;
    }
    std::error_code ec;
    fs::path beside = ProgramDir() / "resources";
    if (fs::is_directory(beside, ec)) {
        return beside;
    }
    fs::path share = ProgramDir().parent_path() / "share" / "korvane";
    if (fs::is_directory(share, ec)) {
        return share;
    }
    return beside;
}

fs::path HomeDir() {
    fs::path h = EnvPath("HOME");
    if (!h.empty()) {
        return h;
    }
    // Without HOME the account's own home folder, and only when it is the user's: the shared
    // temporary folder would put the user's profiles in folders anybody may have made.
    h = AccountHome();
    return !h.empty() && OwnFolderAt(h) ? h : fs::path();
}

std::string UserDirsProblem() {
    if (!EnvPath("XDG_DATA_HOME").empty() && !EnvPath("XDG_CONFIG_HOME").empty()) {
        return {};
    }
    if (!HomeDir().empty()) {
        return {};
    }
    const fs::path account = AccountHome();
    const std::string where =
        account.empty() ? "the user database names no home folder for this user (" +
                              std::to_string(getuid()) + ")"
                        : "the account's home folder " + account.string() +
                              " is not a folder of this user (" + std::to_string(getuid()) + ")";
    return "HOME is not set and " + where +
           ", so there is no place of your own for your settings and profiles; set HOME (or "
           "XDG_DATA_HOME and XDG_CONFIG_HOME) to folders of your own";
}

fs::path UserDataDir() {
    fs::path base = EnvPath("XDG_DATA_HOME");
    if (base.empty()) {
        const fs::path home = HomeDir();
        if (home.empty()) {
            return {};
        }
        base = home / ".local" / "share";
    }
    return ProductFolder(base);
}

fs::path ConfigDir() {
    fs::path base = EnvPath("XDG_CONFIG_HOME");
    if (base.empty()) {
        const fs::path home = HomeDir();
        if (home.empty()) {
            return {};
        }
        base = home / ".config";
    }
    return ProductFolder(base);
}

fs::path RuntimeDir() {
    fs::path base = EnvPath("XDG_RUNTIME_DIR");
    if (base.empty()) {
        // The shared temp folder: a folder of this name made by another user, or a link there,
        // would receive the program's sockets and lock file. Only a real folder of our own is
        // used (made private if it is not); otherwise one in the home folder.
        const std::string name = "korvane-" + std::to_string(getuid());
        base = TempDir() / name;
        mkdir(base.c_str(), 0700);
        if (!OwnDirectory(base)) {
            // Without a home of the user's, the taken folder stays the answer, and
            // RuntimeDirProblem names it.
            if (const fs::path home = HomeDir(); !home.empty()) {
                base = home / ".cache" / name;
                EnsureDir(base);
            }
        }
        chmod(base.c_str(), 0700);
    }
    fs::path p = ProductFolder(base);
    // Only a folder of our own is made private; one planted by another user is left as it is,
    // and RuntimeDirProblem says so.
    if (OwnDirectory(p)) {
        chmod(p.c_str(), 0700);
    }
    return p;
}

std::string RuntimeDirProblem() {
    const fs::path p = RuntimeDir();
    if (OwnDirectory(p)) {
        return {};
    }
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) {
        return "the runtime folder " + p.string() + " cannot be made";
    }
    if (!S_ISDIR(st.st_mode)) {
        return "the runtime folder " + p.string() +
               " is not a folder (a link or a file was put there); remove it";
    }
    return "the runtime folder " + p.string() + " belongs to user " + std::to_string(st.st_uid) +
           ", not to this user (" + std::to_string(getuid()) +
           "); remove it or set XDG_RUNTIME_DIR to a folder of your own";
}

fs::path TempDir() {
    fs::path t = EnvPath("TMPDIR");
    return t.empty() ? fs::path("/tmp") : t;
}

bool EnsureDir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec);
}

// Bytes of a name that are not UTF-8 (a folder named in another encoding) travel in wide
// strings as U+DC80..U+DCFF, one code per byte, and turn back into the same bytes; UTF-8 text
// never decodes to these codes. Without them such a path would convert to "", and a folder built
// on it would become "/".
namespace {
constexpr wchar_t kByteEscape = 0xDC00;

// Length of the well-formed UTF-8 sequence at bytes[i], or 0 when there is none.
std::size_t Utf8SequenceAt(const std::string& bytes, std::size_t i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t len = 0;
    if (c < 0x80) {
        len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
    }
    if (len == 0 || i + len > bytes.size() ||
        !IsValidUtf8(std::string_view(bytes).substr(i, len))) {
        return 0;
    }
    return len;
}
}  // namespace

fs::path ToPath(const CDuiString& wide) {
    std::string bytes;
    std::size_t textStart = 0;
    const std::wstring& w = wide.str();
    auto flushText = [&](std::size_t end) {
        std::wstring text = w.substr(textStart, end - textStart);
        for (auto& c : text) {
            if (c == L'\\') {
                c = L'/';
            }
        }
        bytes += WideToUtf8(text);
    };
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i] >= kByteEscape + 0x80 && w[i] <= kByteEscape + 0xFF) {
            flushText(i);
            bytes.push_back(static_cast<char>(w[i] - kByteEscape));
            textStart = i + 1;
        }
    }
    flushText(w.size());
    return fs::path(bytes);
}

CDuiString FromPath(const fs::path& p) {
    const std::string bytes = p.string();
    if (IsValidUtf8(bytes)) {
        return CDuiString::FromUtf8(bytes);
    }
    std::wstring wide;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = Utf8SequenceAt(bytes, i);
        if (len == 0) {
            wide.push_back(
                static_cast<wchar_t>(kByteEscape + static_cast<unsigned char>(bytes[i])));
            ++i;
        } else {
            wide += Utf8ToWide(std::string_view(bytes).substr(i, len));
            i += len;
        }
    }
    return CDuiString(std::move(wide));
}

}  // namespace core
