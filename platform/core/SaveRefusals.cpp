#include "platform/core/SaveRefusals.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"

namespace core {

namespace {

struct Refusals {
    std::mutex mutex;
    std::vector<std::filesystem::path> untold;  // in the order first refused
    std::vector<std::filesystem::path> told;    // told, and not saved since
    std::function<void()> listener;
};

Refusals& State() {
    static Refusals* state = new Refusals;  // saves may still run while statics go
    return *state;
}

// One name for one file however the writer spelt it.
std::filesystem::path Key(const std::filesystem::path& file) {
    return file.lexically_normal();
}

bool Holds(const std::vector<std::filesystem::path>& list, const std::filesystem::path& file) {
    return std::find(list.begin(), list.end(), file) != list.end();
}

void Drop(std::vector<std::filesystem::path>& list, const std::filesystem::path& file) {
    list.erase(std::remove(list.begin(), list.end(), file), list.end());
}

}  // namespace

void NoteSaveRefused(const std::filesystem::path& file) {
    const std::filesystem::path key = Key(file);
    OutputDebugString(std::string_view("not saved: " + key.string() + "\n"));
    Refusals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (Holds(s.untold, key) || Holds(s.told, key)) {
        return;
    }
    s.untold.push_back(key);
    if (s.listener) {
        s.listener();
    }
}

void NoteSaved(const std::filesystem::path& file) {
    const std::filesystem::path key = Key(file);
    Refusals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Drop(s.untold, key);
    Drop(s.told, key);
}

bool KeepAsideForSave(const std::filesystem::path& file) {
    return KeepAside(file) || NoteSave(file, false);
}

std::vector<std::filesystem::path> TakeUntoldSaveRefusals() {
    Refusals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<std::filesystem::path> out;
    out.swap(s.untold);
    s.told.insert(s.told.end(), out.begin(), out.end());
    return out;
}

void SetSaveRefusalListener(std::function<void()> listener) {
    Refusals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.listener = std::move(listener);
    if (s.listener && !s.untold.empty()) {
        s.listener();
    }
}

}  // namespace core
