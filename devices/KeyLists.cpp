#include "devices/KeyLists.h"

#include <algorithm>
#include <utility>

#include "devices/MacroFiles.h"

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

std::vector<MacroEvents> NamedMacros(const std::vector<KeyAssignmentEntry>& keys,
                                     const std::filesystem::path& userDataDir) {
    CMacroFiles files(userDataDir);
    if (files.Load() != CMacroFiles::State::Ok) {
        return {};
    }
    // The order of first use is the order of the block a write builds: a macro named by a key
    // further up moves every macro's place.
    std::vector<int> named;
    for (const KeyAssignmentEntry& e : keys) {
        const KeyAssignment& a = e.Current;
        const bool macro = a.Type == kKeyTypeMacro || a.Type == kKeyTypeMacroRepeat;
        if (macro && a.Value1 < files.Count() &&
            std::find(named.begin(), named.end(), a.Value1) == named.end()) {
            named.push_back(a.Value1);
        }
    }
    std::vector<MacroEvents> macros;
    macros.reserve(named.size());
    for (int index : named) {
        macros.push_back(files.Events(index));
    }
    return macros;
}

void DeviceKeyLists::Take(Keys keys, CBasicProfiledata& profile,
                          const std::filesystem::path& userDataDir) {
    written_ = std::move(keys);
    shown_ = written_;
    profile.SetKeyAssignments(written_);
    HoldMacros(NamedMacros(written_, userDataDir));
}

void DeviceKeyLists::HoldMacros(std::vector<MacroEvents> macros) {
    heldMacros_ = std::move(macros);
    declinedMacros_.reset();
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

void DeviceKeyLists::Load(Keys keys, CBasicProfiledata& profile,
                          const std::filesystem::path& userDataDir) {
    Take(std::move(keys), profile, userDataDir);
    // The profile's mark outlives the program that set it; the device's, a profile loaded over it
    // (another one applied, the defaults restored).
    Mark(unknown_ || profile.GetKeysUnknown(), profile);
}

void DeviceKeyLists::LoadRead(Keys keys, CBasicProfiledata& profile,
                              const std::filesystem::path& userDataDir) {
    Take(std::move(keys), profile, userDataDir);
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

bool DeviceKeyLists::MacrosWaiting(const std::filesystem::path& userDataDir) const {
    const std::vector<MacroEvents> named = NamedMacros(shown_, userDataDir);
    return named != heldMacros_ && named != declinedMacros_;
}

void DeviceKeyLists::DeclineMacros(const std::filesystem::path& userDataDir) {
    declinedMacros_ = NamedMacros(shown_, userDataDir);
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
    if (!channel.IsOpen()) {
        // Nothing sent, nothing changed on the device.
        return NothingSent(wire, keys, userDataDir, cmd::kResultNoReply);
    }
    KeyTableWrite w;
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
    if (w.Whole()) {
        // Otherwise the device may hold any part of the block; its keys are unknown until a
        // write or a read settles them, and that sets its macros anew.
        HoldMacros(NamedMacros(keys, userDataDir));
    }
    Took(w.Whole(), keys, profile);
    return w;
}

KeyTableWrite DeviceKeyLists::NothingSent(const CKeyWire& wire, const Keys& keys,
                                          const std::filesystem::path& userDataDir, int result) {
    KeyTableWrite w;
    w.keys = result;
    // Macros the keys name did not reach the device any more than the keys did: whoever reports
    // the write names them among what the device lacks.
    if (!wire.UsedMacros(keys, userDataDir).empty()) {
        w.macros = CKeyWire::kMacrosFailed;
        w.macroFailure = result;
    }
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
