// Test environment: a temporary folder set for XDG data, config, runtime, state and temp, removed
// at the end, so tests never touch the home folder.
#pragma once

#include <filesystem>
#include <string>

namespace testenv {

class TempXdg {
public:
    TempXdg();
    ~TempXdg();
    TempXdg(const TempXdg&) = delete;
    TempXdg& operator=(const TempXdg&) = delete;
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
    std::string saved_[5];
    bool had_[5] = {};
};

// Folder of the built resources (skin, DefaultData, Font) for tests.
std::filesystem::path ResourceDir();
// Folder of the test sources (for fixtures under tests/).
std::filesystem::path SourceDir();

}  // namespace testenv
