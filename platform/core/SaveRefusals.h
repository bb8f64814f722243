// Saves of the user's files that did not happen, kept until the user has been told of them.
//
// A writer of a file the user keeps (the settings store, an INI file, every JSON file of the
// program's data: profiles, profile lists, macros, recoil and colour files, the music-light
// style, the update date) notes each save's outcome here. A save refused (a file that cannot be
// read and of which no copy could be kept, so it is left as it is, or a new file that could not
// be written) makes the file "untold"; whoever shows messages to the user takes the untold files
// and tells of them. Each file is told once: refused again, it is not told again until a save of
// it has gone through. A file the user chose outside the program's folders (an export) is not
// one the user keeps here, and is not noted.
// Most refused saves leave nothing behind but the file as it was: a repair at start, an
// operation that stops at the refusal (a profile not added, a macro not made), or data that is
// read from the file again when next shown. Where the program does keep the user's change in use
// for the rest of the run (a language chosen, a background, the music-light style), the save is
// made under a KeptChange, and the user is told that the change lasts until the program closes.
// Refusals noted before anyone listens (at start-up, before the window) wait for the first taker.
// Every function may be called from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace core {

// Marks the saves this thread makes while it lives as saves of a change the user made that the
// program keeps in use until it closes, whatever becomes of the file. Nested marks count once; a
// mark made with applies false marks nothing (for a caller that saves the same way at start).
class KeptChange {
public:
    explicit KeptChange(bool applies = true);
    ~KeptChange();
    KeptChange(const KeptChange&) = delete;
    KeptChange& operator=(const KeptChange&) = delete;

private:
    bool applies_;
};

// A save not told yet: the file, and whether the change it was to keep is in use until the
// program closes (a refusal of it noted under a KeptChange).
struct RefusedSave {
    std::filesystem::path file;
    bool changeKept = false;
    friend bool operator==(const RefusedSave&, const RefusedSave&) = default;
};

// The save of file did not happen.
void NoteSaveRefused(const std::filesystem::path& file);
// The save of file went through: a later refusal of it is told again.
void NoteSaved(const std::filesystem::path& file);
// One of the two, as the save's result says.
inline bool NoteSave(const std::filesystem::path& file, bool saved) {
    if (saved) {
        NoteSaved(file);
    } else {
        NoteSaveRefused(file);
    }
    return saved;
}

// Before a save replaces a file that cannot be read: keeps it aside (core::KeepAside). True when
// the save may go on; false when no copy could be kept, so the file must be left as it is: the
// save is then refused, noted as NoteSaveRefused notes it.
bool KeepAsideForSave(const std::filesystem::path& file);

// The files refused and not told yet, in the order they were first refused; they count as told
// from now on. A file refused more than once before it is taken is of a kept change when any of
// those refusals was.
std::vector<RefusedSave> TakeUntoldSaveRefusals();

// Called, on the thread of the refused save, each time a file becomes untold (and at once when
// some are untold already). It must not call back into this unit. Null stops the calls; once
// this returns, the previous listener is not running and is not called again.
void SetSaveRefusalListener(std::function<void()> listener);

}  // namespace core
