// Whole-file reads and atomic whole-file writes that no planted link can redirect.
//
// Reads open without blocking and take regular files only, so a FIFO or a device node in place
// of a data file neither hangs the program nor fills its memory; a size limit refuses a file
// before it is read. Writes go to a new temporary file in the target's folder (created so that
// no existing name is ever opened: never through a link, never over another file), which is
// flushed to disk and renamed over the target; the folder is then flushed too, so the rename
// survives a power cut. The name itself is replaced, never written through: a link at the
// target is replaced by the new file and whatever it pointed to stays as it was. A write that
// would change nothing (a regular file of the name holds exactly the bytes already, with the
// permissions the write would give it) writes nothing: the file keeps its times, and the disk
// sees no flush.
//
// The folder a file is written in may be a link when the user made it (a data folder moved to
// another disk, dotfiles kept elsewhere): a folder link owned by the user running the program
// (or by the super-user) is followed, one owned by anybody else was planted and is refused.
//
// Temporary files are named "<name>.tmp<pid>_<token>". One left behind by a process that was
// killed is removed when its folder is next written: only names of that form, only regular
// files, and only when the process that made it has ended (or it has not changed for a day).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace core {

inline constexpr std::size_t kNoSizeLimit = static_cast<std::size_t>(-1);
// The largest file KeepAside and CopyFileWhole hold in memory to copy.
inline constexpr std::size_t kMaxCopySize = std::size_t{256} << 20;
// How many copies of one damaged file KeepAside keeps.
inline constexpr int kKeptAsideCopies = 5;

// The file a writer's data was read from, as the read saw it through the descriptor it read:
// the permissions the file had then. A writer that writes back what it read hands this to the
// write, so the new file takes its permissions from the file the data came from and never from
// another look at the name, which a link swapped in the meantime may send to another file.
struct FileOrigin {
    bool known = false;  // false: nothing was read (no file there, or it could not be read)
    mode_t mode = 0;     // the file's permission bits when it was read
    // The data goes to another name than the one it was read from (an import, an export): the
    // new file is then the file it replaces or a new one, narrowed to this one's permissions.
    bool copy = false;

    FileOrigin AsCopy() const {
        FileOrigin o = *this;
        o.copy = true;
        return o;
    }
};

// Reads the whole file. False when it cannot be opened or read, is not a regular file or holds
// more than maxSize bytes (out is then empty). *errorCode, when given, receives the errno of the
// failing step: ENOENT for a missing file, EFBIG for one beyond maxSize, EINVAL for one that is
// not a regular file; 0 on success. *origin, when given, describes the file read (known only
// when the read succeeded).
bool ReadWholeFile(const std::filesystem::path& path, std::string& out,
                   std::size_t maxSize = kNoSizeLimit, int* errorCode = nullptr,
                   FileOrigin* origin = nullptr);

// Writes a temporary file beside the target, flushes it to disk and renames it over the target,
// so readers see the old or the new content, never a mix.
// The new file's permissions: those of the file the data was read from (readFrom: what the read
// saw, not what the name leads to now), or, when nothing was read, of the file it replaces (of
// what a link there points to); where there is none, a new file's (0644 less the umask). A copy
// (readFrom.copy) takes the replaced file's or a new file's, narrowed to its source's. In every
// case only the permission bits are kept (never a set-user, set-group or sticky bit), the owner
// can always read and write the file, and group and others get no more than the file read gave
// them.
// A target that already holds exactly these bytes with these permissions is left as it is
// (true). Once the new file is renamed into place the write has happened (true): a flush of the
// folder that fails after that is said in the debug output, as the new name may not survive a
// power cut. On failure the target is untouched, the temporary file is removed, and the reason is
// put in *error when given.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view data,
                     std::string* error = nullptr, const FileOrigin& readFrom = {});

// Removes the temporary files that killed writers left (as a write does in its own folder) from
// the folder and the folders below it, depth levels down; links are not followed. The program
// runs it at start-up, so a folder that is not written again does not keep them.
void RemoveStaleTemporariesBelow(const std::filesystem::path& folder, int depth = 4);

// Keeps a copy of a damaged file beside it (with the permissions of the damaged file, as a write
// gives them) before the caller writes a new one. Copies never replace one another: the newest
// is "<name>.bad", the one
// before it "<name>.bad.1", and so on to "<name>.bad.4"; each new copy moves the older ones one
// name up, and only when all kKeptAsideCopies names hold a copy is the oldest removed. A file
// already kept (the newest copy holds exactly its bytes) makes no second copy. The new copy is
// written whole before any older one moves, so a full disk changes nothing.
// A link in place of the file (to a file, a folder or nothing) is set aside itself: the link is
// renamed to "<name>.bad" as a copy would be, and what it points to is neither read, copied nor
// changed (a file of somebody else's or of another folder is never copied into this one).
// A regular file or a link of one of these names counts as a copy; a link there is moved or
// removed, never followed. Each copy made is named in one diagnostic line
// (core::OutputDebugString), each failure too, unless the caller says the copy in a line of its
// own (sayIt false).
// True when the copy exists afterwards or there was nothing to keep; false when the file cannot
// be read, is not a regular file or is larger than maxSize, or the copy cannot be written: the
// caller must then leave the damaged file as it is.
bool KeepAside(const std::filesystem::path& path, std::size_t maxSize = kMaxCopySize,
               bool sayIt = true);

// Copies a file whole, for imports and exports: the source is read completely first (a regular
// file of at most maxSize bytes), then the target is written as WriteFileAtomic writes a copy of
// it (the permissions of the file it replaces, or a new file's, never wider than the source's).
// On failure the target is untouched and the reason is put in *error when given.
bool CopyFileWhole(const std::filesystem::path& source, const std::filesystem::path& target,
                   std::string* error = nullptr, std::size_t maxSize = kMaxCopySize);

}  // namespace core
