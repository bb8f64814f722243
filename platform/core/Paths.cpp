#include "platform/core/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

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

fs::path Home() {
    fs::path h = EnvPath("HOME");
    return h.empty() ? TempDir() : h;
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

fs::path UserDataDir() {
    fs::path base = EnvPath("XDG_DATA_HOME");
    if (base.empty()) {
        base = Home() / ".local" / "share";
    }
    return ProductFolder(base);
}

fs::path ConfigDir() {
    fs::path base = EnvPath("XDG_CONFIG_HOME");
    if (base.empty()) {
        base = Home() / ".config";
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
            base = Home() / ".cache" / name;
            EnsureDir(base);
        }
        chmod(base.c_str(), 0700);
    }
    fs::path p = ProductFolder(base);
    chmod(p.c_str(), 0700);
    return p;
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

fs::path ToPath(const CDuiString& wide) {
    std::wstring w = wide.str();
    for (auto& c : w) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    return fs::path(WideToUtf8(w));
}

CDuiString FromPath(const fs::path& p) { return CDuiString::FromUtf8(p.string()); }

}  // namespace core
