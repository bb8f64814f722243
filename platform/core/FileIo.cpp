#include "platform/core/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/FileIoTesting.h"

namespace core {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_skipSync{false};
std::atomic<int> g_folderSyncError{0};
std::mutex g_hookMutex;
std::function<void(const fs::path&)> g_beforeTemporaryCreate;

// A temporary file of a process that has ended is left for this long before it is removed: a
// writer in another process namespace (whose pid means nothing here) finishes well within it.
constexpr std::time_t kStaleAfterEnd = 60;
// A temporary file this old is stale whatever its pid says (the pid may have been reused).
constexpr std::time_t kStaleAlways = 24 * 60 * 60;
// Linux never hands out a larger pid.
constexpr long kMaxPid = 4194304;
// The permissions of a file the program makes where there was none, before the umask takes its
// part: the user reads and writes it, others may read it.
constexpr mode_t kNewFileMode = 0644;
// What the owner of a file the program writes may always do with it: read back what was written
// and write it again.
constexpr mode_t kOwnerReadWrite = 0600;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    // Closes and reports the result (a failed close can mean lost data on some file systems).
    int Close() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// Why a step failed, for the caller's error text.
struct Failure {
    std::string what;
    int code = 0;
};

std::string Describe(const Failure& f) {
    return f.what + ": " + std::strerror(f.code);
}

bool ReadOpenFile(int fd, std::string& out, std::size_t maxSize, int& code, struct stat& st) {
    if (fstat(fd, &st) != 0) {
        code = errno;
        return false;
    }
    // Only regular files: a folder would report an absurd size, a device node never ends.
    if (!S_ISREG(st.st_mode)) {
        code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > maxSize) {
        code = EFBIG;
        return false;
    }
    std::string data;
    try {
        if (st.st_size > 0) {
            data.reserve(static_cast<std::size_t>(st.st_size));
        }
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                code = errno;
                return false;
            }
            if (n == 0) {
                break;
            }
            // Files whose size the folder does not know (/proc) or that grow while read.
            if (static_cast<std::size_t>(n) > maxSize - data.size()) {
                code = EFBIG;
                return false;
            }
            data.append(buf, static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        code = ENOMEM;
        return false;
    }
    out = std::move(data);
    code = 0;
    return true;
}

bool ReadRegular(const fs::path& path, std::string& out, std::size_t maxSize, int& code,
                 struct stat& st) {
    out.clear();
    // Non-blocking, so a FIFO in place of a data file does not wait for a writer; for regular
    // files the flag changes nothing.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) {
        code = errno;
        return false;
    }
    return ReadOpenFile(fd.Get(), out, maxSize, code, st);
}

std::string ReadFailureText(int code) {
    switch (code) {
        case EFBIG:
            return "the file is too large";
        case EINVAL:
            return "not a regular file";
        default:
            return std::strerror(code);
    }
}

// Opens the folder a file is written in. A link in its place is followed only when the user
// running the program (or the super-user) owns it: anybody else's link was planted there to send
// the program's files elsewhere.
int OpenFolder(const fs::path& dir, Failure& fail) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        return fd;
    }
    if (errno != ELOOP && errno != ENOTDIR) {
        fail = {"cannot open the folder", errno};
        return -1;
    }
    struct stat before {};
    if (::lstat(dir.c_str(), &before) != 0 || !S_ISLNK(before.st_mode)) {
        fail = {"cannot open the folder", ENOTDIR};
        return -1;
    }
    if (before.st_uid != ::geteuid() && before.st_uid != 0) {
        fail = {"the folder is a link made by another user", EPERM};
        return -1;
    }
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail = {"cannot open the folder", errno};
        return -1;
    }
    // The link followed must be the one checked, not one put in its place meanwhile, and the
    // folder opened the one it leads to.
    struct stat after {};
    struct stat opened {};
    struct stat target {};
    if (::lstat(dir.c_str(), &after) != 0 || after.st_dev != before.st_dev ||
        after.st_ino != before.st_ino || ::fstat(fd, &opened) != 0 ||
        ::stat(dir.c_str(), &target) != 0 || opened.st_dev != target.st_dev ||
        opened.st_ino != target.st_ino) {
        ::close(fd);
        fail = {"the folder changed while it was opened", EAGAIN};
        return -1;
    }
    return fd;
}

// "<base>.tmp<pid>_<token>" with a non-empty base, a pid in range and an alphanumeric token:
// the pid, or 0 when the name is of another form.
long TemporaryOwner(std::string_view name) {
    std::size_t at = name.rfind(".tmp");
    if (at == std::string_view::npos || at == 0) {
        return 0;
    }
    std::size_t i = at + 4;
    long pid = 0;
    std::size_t digits = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i, ++digits) {
        pid = pid * 10 + (name[i] - '0');
        if (pid > kMaxPid) {
            return 0;
        }
    }
    if (digits == 0 || pid <= 0 || i >= name.size() || name[i] != '_' || i + 1 == name.size()) {
        return 0;
    }
    for (++i; i < name.size(); ++i) {
        char c = name[i];
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) {
            return 0;
        }
    }
    return pid;
}

bool ProcessRunning(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The entries of the folder, listed through a descriptor of their own (dirFd stays open).
DIR* OpenEntries(int dirFd) {
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return nullptr;
    }
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
    }
    return dir;
}

// Removes temporary files a killed process of this program left in the folder.
void RemoveStaleTemporaries(int dirFd) {
    DIR* dir = OpenEntries(dirFd);
    if (!dir) {
        return;
    }
    const long self = static_cast<long>(::getpid());
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(dir)) {
        const long pid = TemporaryOwner(e->d_name);
        if (pid == 0 || pid == self) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        const std::time_t age = now - st.st_mtime;
        if (age >= kStaleAlways || (age >= kStaleAfterEnd && !ProcessRunning(pid))) {
            stale.emplace_back(e->d_name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : stale) {
        ::unlinkat(dirFd, name.c_str(), 0);
    }
}

// The stale temporaries of the folder and of the folders below it (never through a link).
void RemoveStaleTemporariesFrom(int dirFd, int depthLeft) {
    RemoveStaleTemporaries(dirFd);
    if (depthLeft <= 0) {
        return;
    }
    DIR* dir = OpenEntries(dirFd);
    if (!dir) {
        return;
    }
    std::vector<std::string> folders;
    while (dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != ".." && (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN)) {
            folders.emplace_back(name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : folders) {
        Fd child(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (child.Get() >= 0) {
            RemoveStaleTemporariesFrom(child.Get(), depthLeft - 1);
        }
    }
}

// A name nobody can guess ahead, so nobody can keep taking the names this process will try.
std::string RandomToken() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        bits = static_cast<std::uint64_t>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) *
                   0x9E3779B97F4A7C15ull ^
               counter.fetch_add(1);
    }
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string token;
    for (int i = 0; i < 12; ++i) {
        token.push_back(kDigits[bits % 36]);
        bits /= 36;
    }
    return token;
}

bool WriteAll(int fd, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// True when the folder already holds, under the name itself (not through a link), a regular file
// with exactly these bytes (and, when given, these permissions): writing it again would change
// nothing but its times.
bool AlreadyHolds(int dirFd, const std::string& name, std::string_view data, const mode_t* mode) {
    struct stat named {};
    if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode) || static_cast<std::uintmax_t>(named.st_size) != data.size() ||
        (mode != nullptr && (named.st_mode & 07777) != *mode)) {
        return false;
    }
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat opened {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &opened) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino || opened.st_size != named.st_size) {
        return false;
    }
    char buf[65536];
    std::size_t at = 0;
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return at == data.size();
        }
        const auto got = static_cast<std::size_t>(n);
        if (got > data.size() - at || std::memcmp(buf, data.data() + at, got) != 0) {
            return false;
        }
        at += got;
    }
}

// Creates a temporary file beside name in the folder, writes data to it and flushes it to disk;
// *tmp receives its name. The file is created with the permissions of a new file of the program
// (kNewFileMode less the umask) narrowed to allowed, so it never allows more than that, not even
// for the moment before anything is written to it. exact, when given, is then set as the file's
// permissions (see WriteMode). On failure nothing is left behind.
bool WriteTemporary(int dirFd, const fs::path& dirPath, const std::string& name,
                    std::string_view data, mode_t allowed, const mode_t* exact, std::string& tmp,
                    Failure& fail) {
    // A new name every time, opened only if nothing exists there: no link planted at it is
    // followed and no file of anybody else's is truncated.
    Fd file;
    for (int attempt = 0; file.Get() < 0; ++attempt) {
        tmp = name + ".tmp" + std::to_string(::getpid()) + "_" + RandomToken();
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            if (g_beforeTemporaryCreate) {
                g_beforeTemporaryCreate(dirPath / tmp);
            }
        }
        file.Reset(::openat(dirFd, tmp.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            kNewFileMode & allowed));
        if (file.Get() < 0 && (errno != EEXIST || attempt >= 100)) {
            fail = {"cannot create temporary file", errno};
            return false;
        }
    }
    auto discard = [&](const char* what) {
        int code = errno;
        file.Reset();
        ::unlinkat(dirFd, tmp.c_str(), 0);
        fail = {what, code};
        return false;
    };
    if (exact && ::fchmod(file.Get(), *exact) != 0) {
        return discard("cannot set the permissions");
    }
    if (!WriteAll(file.Get(), data)) {
        return discard("write failed");
    }
    if (!g_skipSync.load(std::memory_order_relaxed) && ::fsync(file.Get()) != 0 &&
        errno != EINVAL) {
        return discard("flush failed");
    }
    if (file.Close() != 0) {
        return discard("close failed");
    }
    return true;
}

// The rename lives in the folder: without this a power cut can bring back the old name.
bool SyncFolder(int dirFd, Failure& fail) {
    if (const int forced = g_folderSyncError.load(std::memory_order_relaxed); forced != 0) {
        fail = {"flushing the folder failed", forced};
        return false;
    }
    if (!g_skipSync.load(std::memory_order_relaxed) && ::fsync(dirFd) != 0 && errno != EINVAL) {
        fail = {"flushing the folder failed", errno};
        return false;
    }
    return true;
}

// The permissions a file written with data from a file of the given permissions gets: the
// permission bits only (a data file is no program: no set-user, set-group or sticky bit), the
// owner's reading and writing added, and for group and others exactly what that file gave.
mode_t Rewritten(mode_t read) {
    return (read & 0777) | kOwnerReadWrite;
}

// The permissions of what stands at the name now, in one look: the regular file there, or the
// one a link there points to. False when there is none (nothing, a link to nothing, a folder).
bool ReplacedMode(int dirFd, const std::string& name, mode_t& mode) {
    struct stat old {};
    if (::fstatat(dirFd, name.c_str(), &old, 0) != 0 || !S_ISREG(old.st_mode)) {
        return false;
    }
    mode = old.st_mode & 07777;
    return true;
}

// The permissions of the file written at name (see WriteFileAtomic): true with *mode the exact
// permissions to set, false when the file is new and takes kNewFileMode narrowed to *mode, less
// the umask.
bool WriteMode(int dirFd, const std::string& name, const FileOrigin& readFrom, mode_t& mode) {
    if (readFrom.known && !readFrom.copy) {
        // The data's own file rewritten: its permissions as the read saw them, whatever the name
        // leads to by now.
        mode = Rewritten(readFrom.mode);
        return true;
    }
    // A copy allows group and others no more than its source did.
    const mode_t bound = readFrom.known ? (readFrom.mode & 0777) | kOwnerReadWrite : 0777;
    mode_t replaced = 0;
    if (ReplacedMode(dirFd, name, replaced)) {
        mode = Rewritten(replaced) & bound;
        return true;
    }
    mode = kNewFileMode & bound;
    return false;
}

// Writes data to path through a new temporary file and a rename.
bool WriteAtomic(const fs::path& path, std::string_view data, const FileOrigin& readFrom,
                 Failure& fail) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") {
        fail = {"no file name", EISDIR};
        return false;
    }
    fs::path dirPath = path.parent_path();
    if (dirPath.empty()) {
        dirPath = ".";
    }
    Fd dir(OpenFolder(dirPath, fail));
    if (dir.Get() < 0) {
        return false;
    }
    mode_t mode = 0;
    const bool exact = WriteMode(dir.Get(), name, readFrom, mode);
    if (exact && AlreadyHolds(dir.Get(), name, data, &mode)) {
        return true;
    }
    RemoveStaleTemporaries(dir.Get());

    std::string tmp;
    if (!WriteTemporary(dir.Get(), dirPath, name, data, mode, exact ? &mode : nullptr, tmp, fail)) {
        return false;
    }
    if (::renameat(dir.Get(), tmp.c_str(), dir.Get(), name.c_str()) != 0) {
        fail = {"rename failed", errno};
        ::unlinkat(dir.Get(), tmp.c_str(), 0);
        return false;
    }
    // The new file is in place and is what every reader sees from now on: the save happened.
    // Only a power cut before the system writes the folder out could still bring the old name
    // back, which is no reason to tell anybody the file was not saved.
    Failure unsynced;
    if (!SyncFolder(dir.Get(), unsynced)) {
        OutputDebugString(std::string_view("saved " + path.string() + ", but " +
                                           Describe(unsynced) +
                                           ": a power cut may still bring the old file back\n"));
    }
    return true;
}

// ---- copies kept aside ----

// "<name>.bad" for the newest copy, "<name>.bad.1" for the one before it, and so on.
std::string CopyName(const std::string& name, int age) {
    return age == 0 ? name + ".bad" : name + ".bad." + std::to_string(age);
}

// True when the folder holds a copy kept earlier under the name: a regular file, or a link that
// stood in place of a damaged file and was set aside itself. Anything else of the name (a pipe)
// is not a copy and may be replaced, as a write replaces it. A link is only ever renamed or
// removed, never followed.
bool HoldsCopy(int dirFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

// Renames from to to within the folder, never over a copy: one that appeared there meanwhile
// (another instance keeping its own) stays. Anything else at to is replaced.
bool RenameOverNoCopy(int dirFd, const std::string& from, const std::string& to, Failure& fail) {
    if (::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EEXIST: a link or the like is in the way. EINVAL: a file system that cannot refuse to
    // replace, where the check below is the best there is.
    if (errno != EEXIST && errno != EINVAL) {
        fail = {"rename failed", errno};
        return false;
    }
    if (HoldsCopy(dirFd, to)) {
        fail = {"another copy took the name", EEXIST};
        return false;
    }
    if (::renameat(dirFd, from.c_str(), dirFd, to.c_str()) != 0) {
        fail = {"rename failed", errno};
        return false;
    }
    return true;
}

// Puts the prepared copy tmp in place as "<name>.bad", the older copies each moving one name up
// and the oldest removed when all kKeptAsideCopies names hold one. A copy is never written over:
// a gap among the names is filled and the rest stay where they are. *older receives the number
// of older copies kept, *removed whether the oldest went.
bool PutCopyInPlace(int dirFd, const std::string& name, const std::string& tmp, int& older,
                    bool& removed, Failure& fail) {
    int gap = 0;
    while (gap < kKeptAsideCopies && HoldsCopy(dirFd, CopyName(name, gap))) {
        ++gap;
    }
    removed = false;
    if (gap == kKeptAsideCopies) {
        gap = kKeptAsideCopies - 1;
        if (::unlinkat(dirFd, CopyName(name, gap).c_str(), 0) != 0 && errno != ENOENT) {
            fail = {"cannot remove the oldest copy", errno};
            return false;
        }
        removed = true;
    }
    for (int age = gap; age > 0; --age) {
        if (!RenameOverNoCopy(dirFd, CopyName(name, age - 1), CopyName(name, age), fail)) {
            return false;
        }
    }
    older = 0;
    for (int age = 1; age < kKeptAsideCopies && HoldsCopy(dirFd, CopyName(name, age)); ++age) {
        older = age;
    }
    return RenameOverNoCopy(dirFd, tmp, CopyName(name, 0), fail);
}

}  // namespace

bool ReadWholeFile(const fs::path& path, std::string& out, std::size_t maxSize, int* errorCode,
                   FileOrigin* origin) {
    int code = 0;
    struct stat st {};
    bool ok = ReadRegular(path, out, maxSize, code, st);
    if (errorCode) {
        *errorCode = code;
    }
    if (origin) {
        *origin = ok ? FileOrigin{true, static_cast<mode_t>(st.st_mode & 07777)} : FileOrigin{};
    }
    return ok;
}

bool WriteFileAtomic(const fs::path& path, std::string_view data, std::string* error,
                     const FileOrigin& readFrom) {
    Failure fail;
    if (!WriteAtomic(path, data, readFrom, fail)) {
        if (error) {
            *error = Describe(fail);
        }
        return false;
    }
    return true;
}

void RemoveStaleTemporariesBelow(const fs::path& folder, int depth) {
    Failure fail;
    Fd dir(OpenFolder(folder, fail));
    if (dir.Get() >= 0) {
        RemoveStaleTemporariesFrom(dir.Get(), depth);
    }
}

bool KeepAside(const fs::path& path, std::size_t maxSize, bool sayIt) {
    const std::string name = path.filename().string();
    fs::path dirPath = path.parent_path();
    if (dirPath.empty()) {
        dirPath = ".";
    }
    Failure fail;
    auto say = [&](const std::string& line) {
        if (sayIt) {
            OutputDebugString(std::string_view(line + "\n"));
        }
    };
    auto failed = [&] {
        say("no copy kept of the damaged file " + path.string() + ": " + Describe(fail));
        return false;
    };
    auto unreadable = [&](int code) {
        say("no copy kept of the damaged file " + path.string() + ": " + ReadFailureText(code));
        return false;
    };
    if (name.empty() || name == "." || name == "..") {
        return unreadable(EISDIR);
    }
    Fd dir(OpenFolder(dirPath, fail));
    if (dir.Get() < 0) {
        // No folder, no file: nothing to keep.
        return fail.code == ENOENT ? true : failed();
    }
    // The name itself is looked at, not what it may point to: a link in place of a data file is
    // set aside by renaming the link, so nothing it points to is read, copied or changed.
    // Opening without following refuses a link of any kind (to a file, a folder or nothing).
    bool isLink = false;
    std::string data;
    mode_t mode = 0;
    Fd file(::openat(dir.Get(), name.c_str(),
                     O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (file.Get() < 0) {
        if (errno == ENOENT) {
            return true;
        }
        if (errno != ELOOP) {
            return unreadable(errno);
        }
        isLink = true;
    } else {
        int code = 0;
        struct stat st {};
        if (!ReadOpenFile(file.Get(), data, maxSize, code, st)) {
            return unreadable(code);
        }
        mode = Rewritten(st.st_mode & 07777);
    }
    std::string tmp = name;
    if (!isLink) {
        // The same damage kept again (a file that is kept aside but not replaced) makes no
        // second copy: the older copies stay.
        if (AlreadyHolds(dir.Get(), CopyName(name, 0), data, &mode)) {
            return true;
        }
        RemoveStaleTemporaries(dir.Get());
        // The copy is written whole before any older copy moves, so a full disk changes nothing.
        if (!WriteTemporary(dir.Get(), dirPath, CopyName(name, 0), data, mode, &mode, tmp, fail)) {
            return failed();
        }
    }
    int older = 0;
    bool removed = false;
    if (!PutCopyInPlace(dir.Get(), name, tmp, older, removed, fail)) {
        if (!isLink) {
            ::unlinkat(dir.Get(), tmp.c_str(), 0);
        }
        return failed();
    }
    if (!SyncFolder(dir.Get(), fail)) {
        // The copy is in place, but a power cut could still take it: the caller writes nothing.
        return failed();
    }
    std::string line = "damaged file " + path.string() + (isLink ? ", a link," : "") +
                       " kept aside as " + CopyName(name, 0);
    if (older == 1) {
        line += "; the older copy is now " + CopyName(name, 1);
    } else if (older > 1) {
        line += "; the older copies are now " + CopyName(name, 1) + " to " + CopyName(name, older);
    }
    if (removed) {
        line += " (the oldest was removed)";
    }
    if (isLink) {
        line += "; the link itself was moved, what it points to was neither read nor copied";
    }
    say(line);
    return true;
}

bool CopyFileWhole(const fs::path& source, const fs::path& target, std::string* error,
                   std::size_t maxSize) {
    std::string data;
    int code = 0;
    FileOrigin origin;
    if (!ReadWholeFile(source, data, maxSize, &code, &origin)) {
        if (error) {
            *error = "cannot read " + source.string() + ": " + ReadFailureText(code);
        }
        return false;
    }
    return WriteFileAtomic(target, data, error, origin.AsCopy());
}

namespace test_only {

void SkipDiskSync(bool skip) {
    g_skipSync.store(skip, std::memory_order_relaxed);
}

void FailFolderSync(int error) {
    g_folderSyncError.store(error, std::memory_order_relaxed);
}

void SetBeforeTemporaryCreate(std::function<void(const fs::path&)> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_beforeTemporaryCreate = std::move(hook);
}

}  // namespace test_only

}  // namespace core
