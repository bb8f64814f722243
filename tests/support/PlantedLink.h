// A link in place of one of the user's data files, pointing out of the data folder: to a private
// file that holds damaged bytes, to a folder, or to nothing. Whatever keeps a damaged file aside
// must set the link itself aside ("<name>.bad" is then the link, pointing where it did) and write
// its fresh file as a file of its own: what the link points to is never copied into the data
// folder, never written and never created.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "platform/core/FileIo.h"

namespace testenv {

enum class LinkTarget { DamagedFile, Folder, Nothing };

struct LinkKind {
    const char* name;
    LinkTarget target;
};

// The kinds of link every place that keeps files aside is tried with.
inline constexpr LinkKind kLinkKinds[] = {
    {"a link to a damaged private file", LinkTarget::DamagedFile},
    {"a link to a folder", LinkTarget::Folder},
    {"a link to nothing", LinkTarget::Nothing},
};

class PlantedLink {
public:
    // Bytes no reader of any data file takes, so every caller sees a damaged file.
    static constexpr const char* kBytes = "{ damaged and private: never copied";

    // Plants the link at `at` (whose folder exists); `outside` is a folder out of the data
    // folder, made here, that holds only what the link points to. A private file of padTo bytes
    // (a sparse tail after kBytes) is too large for readers that take any text.
    PlantedLink(std::filesystem::path at, LinkTarget target, std::filesystem::path outside,
                std::uintmax_t padTo = 0)
        : at_(std::move(at)), outside_(std::move(outside)), kind_(target) {
        namespace fs = std::filesystem;
        fs::create_directories(outside_);
        switch (kind_) {
            case LinkTarget::DamagedFile:
                target_ = outside_ / "private.json";
                EXPECT_TRUE(core::WriteFileAtomic(target_, kBytes));
                if (padTo > 0) {
                    fs::resize_file(target_, padTo);
                }
                EXPECT_EQ(::chmod(target_.c_str(), 0600), 0);
                break;
            case LinkTarget::Folder:
                target_ = outside_ / "folder";
                fs::create_directory(target_);
                break;
            case LinkTarget::Nothing:
                target_ = outside_ / "nothing";
                break;
        }
        if (kind_ != LinkTarget::Nothing) {
            EXPECT_EQ(::stat(target_.c_str(), &before_), 0);
        }
        fs::remove(at_);
        fs::create_symlink(target_, at_);
    }

    const std::filesystem::path& At() const { return at_; }
    std::filesystem::path Bad() const { return at_.string() + ".bad"; }

    // The link stands at "<name>.bad", pointing where it did, and what it points to is as it was.
    void ExpectSetAside() const {
        namespace fs = std::filesystem;
        std::error_code ec;
        EXPECT_TRUE(fs::is_symlink(Bad(), ec)) << Bad() << " is the link";
        EXPECT_EQ(fs::read_symlink(Bad(), ec), target_);
        ExpectTargetUntouched();
    }

    // What the link points to is as it was: the private file's bytes, permissions and time, the
    // folder empty, nothing created where there was nothing; and nothing else appeared outside.
    void ExpectTargetUntouched() const {
        namespace fs = std::filesystem;
        std::error_code ec;
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(outside_, ec)) {
            names.insert(e.path().filename().string());
        }
        if (kind_ == LinkTarget::Nothing) {
            EXPECT_TRUE(names.empty()) << "a write followed the link to nothing";
            return;
        }
        EXPECT_EQ(names, std::set<std::string>{target_.filename().string()});
        struct stat now {};
        ASSERT_EQ(::lstat(target_.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, before_.st_ino);
        EXPECT_EQ(now.st_mode, before_.st_mode);
        EXPECT_EQ(now.st_mtim.tv_sec, before_.st_mtim.tv_sec);
        EXPECT_EQ(now.st_mtim.tv_nsec, before_.st_mtim.tv_nsec);
        if (kind_ == LinkTarget::DamagedFile) {
            EXPECT_EQ(now.st_size, before_.st_size);
            EXPECT_TRUE(StartsWithPrivateBytes(target_));
        } else {
            EXPECT_TRUE(fs::is_empty(target_, ec));
        }
    }

    // The data file is a regular file of its own (a write through the link would have reached
    // what it points to).
    void ExpectOwnFileAt() const {
        std::error_code ec;
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(at_, ec)))
            << at_ << " is a file of its own";
    }

    // No file in the folder or below it (links not followed) is a copy of the private file.
    void ExpectNoCopyIn(const std::filesystem::path& folder) const {
        namespace fs = std::filesystem;
        if (kind_ != LinkTarget::DamagedFile) {
            return;
        }
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec) && !it->is_symlink(ec) &&
                static_cast<std::uintmax_t>(before_.st_size) == it->file_size(ec)) {
                EXPECT_FALSE(StartsWithPrivateBytes(it->path()))
                    << it->path() << " is a copy of the private file";
            }
        }
    }

    // What every place that keeps a damaged file aside must do with the link, once it has run:
    // a link to a file or a folder is set aside; a link to nothing reads as a missing file, so it
    // may also be replaced; either way nothing it points to is copied, written or created.
    void ExpectKeptAsideUnfollowed(const std::filesystem::path& dataFolder) const {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (kind_ != LinkTarget::Nothing || fs::is_symlink(Bad(), ec)) {
            ExpectSetAside();
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(Bad(), ec))) << Bad();
            ExpectTargetUntouched();
        }
        ExpectNoCopyIn(dataFolder);
    }

private:
    static bool StartsWithPrivateBytes(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::string head(std::char_traits<char>::length(kBytes), '\0');
        return in.read(head.data(), static_cast<std::streamsize>(head.size())) && head == kBytes;
    }

    std::filesystem::path at_;
    std::filesystem::path outside_;
    std::filesystem::path target_;
    LinkTarget kind_;
    struct stat before_ {};
};

}  // namespace testenv
