/*
 * Points five XDG and temp environment variables at subfolders of a new temporary folder for one
 * object's lifetime, and finds the test resource and source folders. The constructor saves each
 * old value before overwriting it; the destructor restores or unsets each one, then deletes the
 * folder.
 */
#include "tests/support/TestEnv.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

namespace testenv {

namespace {
constexpr int kCount = 5;
const char* kVars[kCount] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR",
                             "XDG_STATE_HOME"};
}  // namespace

TempXdg::TempXdg() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    // If mkdtemp fails, the system temp folder itself becomes the root.
    root_ = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
    const char* sub[kCount] = {"data", "config", "runtime", "tmp", "state"};
    for (int i = 0; i < kCount; ++i) {
        const char* old = std::getenv(kVars[i]);
        // Kept apart from saved_ so that a variable that was unset is unset again, rather than set
        // to an empty string.
        had_[i] = old != nullptr;
        saved_[i] = old ? old : "";
        auto dir = root_ / sub[i];
        std::filesystem::create_directories(dir);
        setenv(kVars[i], dir.c_str(), 1);
    }
}

TempXdg::~TempXdg() {
    for (int i = 0; i < kCount; ++i) {
        if (had_[i]) {
            setenv(kVars[i], saved_[i].c_str(), 1);
        } else {
            unsetenv(kVars[i]);
        }
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path ResourceDir() {
    const char* env = std::getenv("KORVANE_RESOURCES");
    // An empty value counts as unset and falls back to the source tree.
    if (env && *env) {
        return env;
    }
    return std::filesystem::path(KORVANE_SOURCE_DIR) / "resources";
}

std::filesystem::path SourceDir() {
    return std::filesystem::path(KORVANE_SOURCE_DIR);
}

}  // namespace testenv
