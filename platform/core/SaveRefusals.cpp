/*
 * Keeps one process-wide record of refused saves behind a single mutex. NoteSaveRefused adds a
 * normalised path to the untold list unless it is already waiting there or was told and not saved
 * since. NoteSaved clears the path from both lists. TakeUntoldSaveRefusals moves every untold
 * entry to the told list. A per-thread counter kept by KeptChange decides whether a refusal is
 * flagged as a kept change. The listener runs with the mutex held, so it must not call back in.
 */
#include "platform/core/SaveRefusals.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"

namespace core {

namespace {

// Both lists hold keys made by Key, so a file is compared the same way wherever it is looked up.
struct Refusals {
    std::mutex mutex;
    std::vector<RefusedSave> untold;          // in the order first refused
    std::vector<std::filesystem::path> told;  // told, and not saved since
    std::function<void()> listener;
};

// How many KeptChange marks of this thread are alive.
thread_local int t_keptChanges = 0;

Refusals& State() {
    static Refusals* state = new Refusals;  // saves may still run while statics go
    return *state;
}

// One name for one file however the writer spelt it.
std::filesystem::path Key(const std::filesystem::path& file) {
    // Works on the text alone, without touching the file system: "a/./b" and "a//b" both become
    // "a/b", but a symlink or a relative path is left as written.
    return file.lexically_normal();
}

bool Holds(const std::vector<std::filesystem::path>& list, const std::filesystem::path& file) {
    return std::find(list.begin(), list.end(), file) != list.end();
}

RefusedSave* Untold(std::vector<RefusedSave>& list, const std::filesystem::path& file) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&file](const RefusedSave& r) { return r.file == file; });
    return it != list.end() ? &*it : nullptr;
}

}  // namespace

KeptChange::KeptChange(bool applies) : applies_(applies) {
    if (applies_) {
        ++t_keptChanges;
    }
}

KeptChange::~KeptChange() {
    if (applies_) {
        --t_keptChanges;
    }
}

void NoteSaveRefused(const std::filesystem::path& file) {
    const std::filesystem::path key = Key(file);
    // Read before the lock because the counter belongs to the calling thread alone.
    const bool kept = t_keptChanges > 0;
    OutputDebugString(std::string_view(
        "not saved: " + key.string() +
        (kept ? " (the change stays in use until the program closes)" : "") + "\n"));
    Refusals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Already waiting: only the kept flag is merged in, and the listener is not called a second
    // time.
    if (RefusedSave* waiting = Untold(s.untold, key)) {
        waiting->changeKept = waiting->changeKept || kept;
        return;
    }
    // Told and not saved since: stays silent until NoteSaved clears it.
    if (Holds(s.told, key)) {
        return;
    }
    s.untold.push_back({key, kept});
    // Called while the mutex is still held; a listener that called back into this unit would block
    // on it.
    if (s.listener) {
        s.listener();
    }
}

void NoteSaved(const std::filesystem::path& file) {
    const std::filesystem::path key = Key(file);
    Refusals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Removing the file from both lists means its next refusal starts over as untold and is told
    // again.
    s.untold.erase(std::remove_if(s.untold.begin(), s.untold.end(),
                                  [&key](const RefusedSave& r) { return r.file == key; }),
                   s.untold.end());
    s.told.erase(std::remove(s.told.begin(), s.told.end(), key), s.told.end());
}

bool KeepAsideForSave(const std::filesystem::path& file) {
    // When KeepAside succeeds the result is true and nothing is noted; when it fails, NoteSave
    // records the refusal and returns false.
    return KeepAside(file) || NoteSave(file, false);
}

std::vector<RefusedSave> TakeUntoldSaveRefusals() {
    Refusals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<RefusedSave> out;
    // The swap empties the untold list and keeps the order in which files were first refused.
    out.swap(s.untold);
    for (const RefusedSave& r : out) {
        s.told.push_back(r.file);
    }
    return out;
}

void SetSaveRefusalListener(std::function<void()> listener) {
    Refusals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.listener = std::move(listener);
    // Refusals noted before any listener existed are announced as soon as one is set.
    if (s.listener && !s.untold.empty()) {
        s.listener();
    }
}

}  // namespace core
