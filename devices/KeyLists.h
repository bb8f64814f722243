// The key lists a keyboard or a mouse keeps. DeviceKeyLists holds the keys as last written to the
// device (read from it, or loaded from a profile, which is taken as what the device holds) and,
// over them, the user's edits that no write has carried yet. Only the written keys are stored in
// the profile document, so whatever saves the profile (a light, a resolution stage, a settings
// read) carries them and never a pending edit; an edit reaches the document, and the file with the
// next save, only with the write that took it to the device.
//
// A write that failed in part or whole leaves what the device holds unknown until a write of
// macros and keys succeeds or the table is read back. That mark lives in the profile too, and
// reaches the file at once (the profile saved), from before the first byte of a write is sent
// until the device is known to hold the written keys: a program ended at any point (even killed)
// leaves a file from which the next connection knows to write the keys whole or read them back.
// The mark of a whole profile whose device state is unknown (a switch cut short, ProfileHold.h)
// covers the keys too: keys known again leave it in place.
//
// The macros the keys name are part of what the device holds: beside the written keys the lists
// keep the events of those macros as the device has them (written with the keys, read back with
// them, or taken to be held with a loaded profile). A macro edited since, that the shown keys name,
// waits for a write as a key edit does; one that no key names waits for nothing, since a write
// would not carry it. The user may decline the write of macros edited so (a cancel): those very
// events then wait no more, and the next write of the keys carries them all the same.
//
// Beside it the config key list (a profile other than the current one, loaded for editing) is
// stored in the config document. Only the documents in memory change, but for the mark; the
// files are written when the device's owner saves them.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "devices/KeyWire.h"
#include "devices/MacroBlock.h"
#include "link/ProfileRecords.h"
#include "link/Profiledata.h"

namespace devices {

// held becomes keys, stored as the config document's key list.
void StoreConfigKeyList(std::vector<KeyAssignmentEntry>& held, std::vector<KeyAssignmentEntry> keys,
                        CBasicProfiledata& profile);

// True when both lists give every key the same current and default assignment (the key index
// an entry carries is not part of it).
bool SameKeys(const std::vector<KeyAssignmentEntry>& a, const std::vector<KeyAssignmentEntry>& b);

// The events of every macro of userDataDir's "macro.config" that a macro key of keys names, in
// the order of first use by key index: the macro memory a write of keys fills (a key without a
// place on the device counted too). Empty when the list cannot be read.
std::vector<MacroEvents> NamedMacros(const std::vector<KeyAssignmentEntry>& keys,
                                     const std::filesystem::path& userDataDir);

// What became of one write of a key list: the macros it uses, then its key table.
struct KeyTableWrite {
    // CKeyWire::WriteMacros' result: kMacrosSent, kMacrosFailed or the number of macro events
    // that did not fit (then nothing at all was sent).
    int macros = CKeyWire::kMacrosSent;
    // The failed macro command's result when macros is kMacrosFailed, else cmd::kResultOk.
    int macroFailure = cmd::kResultOk;
    // The key table write's result (cmd::kResultNoReply when it was not tried).
    int keys = cmd::kResultNoReply;
    // Both reached the device.
    bool Whole() const { return macros == CKeyWire::kMacrosSent && keys == cmd::kResultOk; }
    bool MacrosTooLarge() const { return macros > 0; }
    // Not whole because the device answered a command with an error status (0xFF or 0xFE), and
    // every other command of the write had its answer: the device was there and said no.
    bool Refused() const {
        const auto refusal = [](int r) {
            return r == cmd::kResultStatusError || r == cmd::kResultStatusBusy;
        };
        const bool macrosAnswered = macros == CKeyWire::kMacrosSent || refusal(macroFailure);
        const bool keysAnswered = keys == cmd::kResultOk || refusal(keys);
        return !Whole() && !MacrosTooLarge() && macrosAnswered && keysAnswered;
    }
};

class DeviceKeyLists {
public:
    using Keys = std::vector<KeyAssignmentEntry>;

    // keys is what the device holds, or is taken to hold (a profile loaded): the written and the
    // shown list, stored as the profile's key list, with the macros they name as userDataDir's
    // files hold them; nothing is pending. The device's keys become unknown when the profile says
    // so (a start after a write that failed), and stay unknown when they were: the profile then
    // says so too, in its file at once.
    void Load(Keys keys, CBasicProfiledata& profile, const std::filesystem::path& userDataDir);
    // The same for keys just read from the device (their macros read back into userDataDir's
    // files): what it holds is known again, in the profile file at once when it said otherwise.
    void LoadRead(Keys keys, CBasicProfiledata& profile, const std::filesystem::path& userDataDir);

    // The keys the page and the picture show: the written ones with the pending edits over them.
    const Keys& Shown() const { return shown_; }
    // The keys last written to the device, which the profile document holds.
    const Keys& Written() const { return written_; }
    // The written keys with entry `key` as shown: what a write of that key's edit alone sends.
    Keys WrittenWith(int key) const;

    // The shown list becomes keys: every difference to the written list is a pending edit.
    void Edit(Keys keys) { shown_ = std::move(keys); }
    // Entry `key` of the shown list becomes entry. A key outside the list changes nothing
    // (false).
    bool EditKey(int key, const KeyAssignmentEntry& entry);
    bool Pending() const { return !SameKeys(shown_, written_); }
    // The pending edits go: the written keys are shown again. False when none was pending.
    bool Drop();

    // A repair that holds for the device's keys as much as for the shown ones (a macro gone or
    // renumbered) runs on both lists; the written list is stored in the profile document. True
    // when it changed the written list; *shownChanged tells whether it changed the shown one.
    bool Repair(const std::function<bool(Keys&)>& repair, CBasicProfiledata& profile,
                bool* shownChanged = nullptr);

    // Whether what the device holds is unknown: a write failed after it may have sent something.
    bool DeviceUnknown() const { return unknown_; }

    // A macro the shown keys name has other events in userDataDir's files than the device holds
    // (and the user did not decline writing these): a write of the shown keys would change the
    // device's macro memory.
    bool MacrosWaiting(const std::filesystem::path& userDataDir) const;
    // The user keeps the device's macros as they are: the macros the shown keys name, as
    // userDataDir's files hold them now, no longer wait. A later edit of them waits again.
    void DeclineMacros(const std::filesystem::path& userDataDir);

    // Writes the macros keys use, then keys as the key table (page 0 is the only page there is).
    // Before anything is sent the profile file says the device's keys are unknown. When both
    // reached the device keys are the written list, stored in the profile document and saved
    // with the mark gone (the pending edits they do not carry stay pending), the macros they
    // name are those the device holds, and what the device holds is known. A closed channel, or
    // macros that do not fit, send nothing and change nothing (the mark as it was); any other
    // failure leaves the device's keys unknown.
    KeyTableWrite Write(CKeyWire& wire, CHidCommandChannel& channel, int page, const Keys& keys,
                        const std::filesystem::path& userDataDir, CBasicProfiledata& profile);
    // What a write of keys that sent nothing (a closed channel, or a step before it that failed
    // with result) reports: the key table not written, and the macros the keys name not sent
    // either, where they name any.
    static KeyTableWrite NothingSent(const CKeyWire& wire, const Keys& keys,
                                     const std::filesystem::path& userDataDir, int result);
    // The same for the key table alone (the macros it names written before, or none); the key
    // table write's result.
    int WriteTable(CKeyWire& wire, CHidCommandChannel& channel, int page, const Keys& keys,
                   const std::filesystem::path& userDataDir, CBasicProfiledata& profile);

private:
    // keys become the written and the shown list, and the profile document's key list; the
    // macros they name, as userDataDir's files hold them, those the device holds.
    void Take(Keys keys, CBasicProfiledata& profile, const std::filesystem::path& userDataDir);
    void HoldMacros(std::vector<MacroEvents> macros);
    // What the device holds is unknown (or known), in the profile document too; the profile is
    // saved when its mark changes.
    void Mark(bool unknown, CBasicProfiledata& profile);
    // The device took keys whole (true) or may hold any part of what was sent.
    void Took(bool whole, const Keys& keys, CBasicProfiledata& profile);

    Keys written_;
    Keys shown_;
    bool unknown_ = false;
    // The events of the macros the written keys name, as the device holds them.
    std::vector<MacroEvents> heldMacros_;
    // Macros the user declined to write (DeclineMacros), until the device is given others.
    std::optional<std::vector<MacroEvents>> declinedMacros_;
};

}  // namespace devices
