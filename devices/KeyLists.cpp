#include "devices/KeyLists.h"

#include <algorithm>
#include <utility>

namespace devices {

void StoreConfigKeyList(std::vector<KeyAssignmentEntry>& held, std::vector<KeyAssignmentEntry> keys,
                        CBasicProfiledata& profile) {
    held = std::move(keys);
    profile.SetConfigKeyAssignments(held);
}

bool SameKeys(const std::vector<KeyAssignmentEntry>& a, const std::vector<KeyAssignmentEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const KeyAssignmentEntry& x, const KeyAssignmentEntry& y) {
                          return x.Current.SameAssignment(y.Current) &&
                                 x.Default.SameAssignment(y.Default);
                      });
}

void DeviceKeyLists::Take(Keys keys, CBasicProfiledata& profile) {
    written_ = std::move(keys);
    shown_ = written_;
    profile.SetKeyAssignments(written_);
}

void DeviceKeyLists::Mark(bool unknown, CBasicProfiledata& profile) {
    unknown_ = unknown;
    // Keys known leave a mark of the whole profile as it is: what else the device holds is still
    // unknown.
    const CBasicProfiledata::DeviceHolds before = profile.GetDeviceHolds();
    profile.SetKeysUnknown(unknown);
    if (profile.GetDeviceHolds() != before) {
        profile.SaveProfile();
    }
}

void DeviceKeyLists::Load(Keys keys, CBasicProfiledata& profile) {
    Take(std::move(keys), profile);
    // The profile's mark outlives the program that set it; the device's, a profile loaded over it
    // (another one applied, the defaults restored).
    Mark(unknown_ || profile.GetKeysUnknown(), profile);
}

void DeviceKeyLists::LoadRead(Keys keys, CBasicProfiledata& profile) {
    Take(std::move(keys), profile);
    Mark(false, profile);
}

DeviceKeyLists::Keys DeviceKeyLists::WrittenWith(int key) const {
    Keys keys = written_;
    if (key >= 0 && static_cast<std::size_t>(key) < keys.size() &&
        static_cast<std::size_t>(key) < shown_.size()) {
        keys[static_cast<std::size_t>(key)] = shown_[static_cast<std::size_t>(key)];
    }
    return keys;
}

bool DeviceKeyLists::EditKey(int key, const KeyAssignmentEntry& entry) {
    if (key < 0 || static_cast<std::size_t>(key) >= shown_.size()) {
        return false;
    }
    shown_[static_cast<std::size_t>(key)] = entry;
    return true;
}

bool DeviceKeyLists::Drop() {
    if (!Pending()) {
        return false;
    }
    shown_ = written_;
    return true;
}

bool DeviceKeyLists::Repair(const std::function<bool(Keys&)>& repair, CBasicProfiledata& profile,
                            bool* shownChanged) {
    const bool shown = repair(shown_);
    if (shownChanged != nullptr) {
        *shownChanged = shown;
    }
    if (!repair(written_)) {
        return false;
    }
    profile.SetKeyAssignments(written_);
    return true;
}

KeyTableWrite DeviceKeyLists::Write(CKeyWire& wire, CHidCommandChannel& channel, int page,
                                    const Keys& keys, const std::filesystem::path& userDataDir,
                                    CBasicProfiledata& profile) {
    // Macros and keys are one write: however slowly the device answers, it is waited on for one
    // command time-out in all.
    CHidCommandChannel::Operation operation;
    KeyTableWrite w;
    if (!channel.IsOpen()) {
        return w;  // nothing sent, nothing changed on the device
    }
    const bool wasUnknown = unknown_;
    Mark(true, profile);
    w.macros =
        wire.WriteMacros(channel, wire.UsedMacros(keys, userDataDir), userDataDir, &w.macroFailure);
    if (w.MacrosTooLarge()) {
        Mark(wasUnknown, profile);  // nothing was sent
        return w;
    }
    // The key table goes also after a failed macro write: its keys are what the user asked for.
    w.keys = wire.WriteKeyAssignments(channel, page, keys, userDataDir);
    Took(w.Whole(), keys, profile);
    return w;
}

int DeviceKeyLists::WriteTable(CKeyWire& wire, CHidCommandChannel& channel, int page,
                               const Keys& keys, const std::filesystem::path& userDataDir,
                               CBasicProfiledata& profile) {
    if (!channel.IsOpen()) {
        return cmd::kResultNoReply;
    }
    Mark(true, profile);
    const int result = wire.WriteKeyAssignments(channel, page, keys, userDataDir);
    Took(result == cmd::kResultOk, keys, profile);
    return result;
}

void DeviceKeyLists::Took(bool whole, const Keys& keys, CBasicProfiledata& profile) {
    if (!whole) {
        // Part of the macro block or of the table may have reached the device before it failed:
        // the mark set before the write stays.
        return;
    }
    written_ = keys;
    profile.SetKeyAssignments(written_);
    Mark(false, profile);
}

}  // namespace devices
