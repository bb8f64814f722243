// A folder of its own for a fuzz target's files, removed when the run ends. It lies in memory
// where there is one (/dev/shm): on ext4 a rename over an existing file starts writing the data out
// even without a flush, which would bound the run to the disk's speed. A folder that cannot be
// made stops the run.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzsupport {

struct ScratchFolder {
    // prefix: the start of the folder's name ("korvane-fuzz-...").
    explicit ScratchFolder(const char* prefix) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                                  ? fs::path("/dev/shm")
                                  : fs::temp_directory_path();
        std::string tmpl = (base / (std::string(prefix) + "-XXXXXX")).string();
        char* made = mkdtemp(tmpl.data());
        if (!made) {
            std::abort();
        }
        root = made;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path root;
};

}  // namespace fuzzsupport
