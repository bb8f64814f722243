// A file of the user's as the user may have left it, for the rule every rewrite keeps: the new
// file has the permission bits of the file its data was read from (of the file a link there
// pointed to, when the user made the name a link), the owner reading and writing it, never wider
// for group and others.
// A link's target is never written: it keeps its bytes and permissions, and the name becomes a
// file of its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/core/FileIo.h"

namespace testenv {

// The process's umask for the life of the object (the tests that read permissions must not
// depend on the umask they were started with).
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

// The permission bits of what stands at the name (not followed), or -1 when nothing does.
inline int ModeAt(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Whether this process can read a file of these permissions that it owns (the super-user reads
// any).
inline bool CanRead(mode_t mode) {
    return ::geteuid() == 0 || (mode & 0400) != 0;
}

// The file at `at`, as its writer made it, moved to `outside` (a folder out of the data folder,
// made here) and given `mode`, with a link to it at `at`: the user keeps the file elsewhere.
class LinkedAway {
public:
    LinkedAway(std::filesystem::path at, const std::filesystem::path& outside, mode_t mode)
        : at_(std::move(at)), target_(outside / at_.filename()) {
        namespace fs = std::filesystem;
        fs::create_directories(outside);
        EXPECT_TRUE(core::ReadWholeFile(at_, bytes_)) << at_ << " was written first";
        fs::rename(at_, target_);
        EXPECT_EQ(::chmod(target_.c_str(), mode), 0);
        fs::create_symlink(target_, at_);
        EXPECT_EQ(::stat(target_.c_str(), &before_), 0);
    }

    const std::filesystem::path& At() const { return at_; }

    // The name is a regular file of its own with exactly `mode`, and what the link pointed to is
    // as it was.
    void ExpectRewrittenAs(mode_t mode) const {
        namespace fs = std::filesystem;
        std::error_code ec;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at_, ec))) << at_ << " is a file";
        EXPECT_EQ(ModeAt(at_), static_cast<int>(mode))
            << at_ << " has 0" << std::oct << ModeAt(at_) << ", not 0" << mode;
        ExpectTargetAsItWas();
    }

    // Nothing was written: the link is still there, and what it points to is as it was.
    void ExpectUntouched() const {
        namespace fs = std::filesystem;
        std::error_code ec;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(at_, ec))) << at_ << " is still a link";
        ExpectTargetAsItWas();
    }

private:
    void ExpectTargetAsItWas() const {
        struct stat after {};
        ASSERT_EQ(::stat(target_.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before_.st_ino);
        EXPECT_EQ(after.st_mode, before_.st_mode);
        EXPECT_EQ(after.st_size, before_.st_size);
        EXPECT_EQ(after.st_mtim.tv_sec, before_.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before_.st_mtim.tv_nsec);
        if (CanRead(after.st_mode)) {
            std::string now;
            EXPECT_TRUE(core::ReadWholeFile(target_, now));
            EXPECT_EQ(now, bytes_) << "what the link pointed to was written";
        }
    }

    std::filesystem::path at_;
    std::filesystem::path target_;
    std::string bytes_;
    struct stat before_ {};
};

// A link to a user's file of each kind of permissions, and what a writer gives the file that
// replaces the link: a rewrite of what it read there, or a copy of a file anybody may read
// (0644).
struct LinkForm {
    const char* name;
    mode_t mode;
    mode_t rewritten;
    mode_t copied;
};
inline constexpr LinkForm kLinkForms[] = {
    {"a link to a private file", 0600, 0600, 0600},
    {"a link to a file the group reads", 0640, 0640, 0640},
    {"a link to a file anybody writes", 0666, 0666, 0644},
    {"a link to a set-user-id program", 04755, 0755, 0644},
    {"a link to a set-group-id program", 02750, 0750, 0640},
    {"a link to a sticky file anybody writes", 01666, 0666, 0644},
    {"a link to a file nobody may read", 0, 0600, 0600},
    {"a link to a file its owner only writes", 0200, 0600, 0600},
};

// For each form, under a umask of 022: write writes the file at `at` (a regular file then), the
// file moves behind a link to a folder of its own under `outside`, and write writes it again; the
// name is then a file of its own with the form's permissions (rewritten, or copied when the
// writer copies another file there), what the link pointed to as it was. A write refused for a
// file this user cannot read must leave the link and its file as they were. write gets a number
// that differs on every call.
inline void ExpectEveryLinkFormRewrittenNoWider(const std::filesystem::path& at,
                                                const std::filesystem::path& outside, bool copy,
                                                const std::function<bool(int)>& write) {
    ScopedUmask mask(022);
    int n = 0;
    int folder = 0;
    for (const LinkForm& form : kLinkForms) {
        SCOPED_TRACE(form.name);
        ASSERT_TRUE(write(++n)) << "the first write";
        ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(at)));
        const LinkedAway linked(at, outside / std::to_string(++folder), form.mode);
        const bool written = write(++n);
        if (!written && !CanRead(form.mode)) {
            linked.ExpectUntouched();
            continue;
        }
        ASSERT_TRUE(written) << "the rewrite";
        linked.ExpectRewrittenAs(copy ? form.copied : form.rewritten);
    }
}

}  // namespace testenv
