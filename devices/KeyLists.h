// The key lists a keyboard or a mouse holds, replaced whole or one key at a time, each change
// stored at once in the matching document of the device's profile data: the current key list in
// the profile document, the config key list (a profile other than the current one, loaded for
// editing) in the config document. Only the documents in memory change; the files are written
// when the device's owner saves them. Beside the current list a device keeps the list its
// hardware and profile file hold (KeptKeyList), which the user's pending edits are undone to.
#pragma once

#include <utility>
#include <vector>

#include "link/ProfileRecords.h"
#include "link/Profiledata.h"

namespace devices {

// held becomes keys, stored as the profile's key list.
void StoreKeyList(std::vector<KeyAssignmentEntry>& held, std::vector<KeyAssignmentEntry> keys,
                  CBasicProfiledata& profile);

// Entry selected of held becomes entry, current and default alike, and held is stored as the
// profile's key list. A selected key outside the list changes and stores nothing (false).
bool StoreSelectedKey(std::vector<KeyAssignmentEntry>& held, int selected,
                      const KeyAssignmentEntry& entry, CBasicProfiledata& profile);

// held becomes keys, stored as the config document's key list.
void StoreConfigKeyList(std::vector<KeyAssignmentEntry>& held, std::vector<KeyAssignmentEntry> keys,
                        CBasicProfiledata& profile);

// The key list a device and its profile file hold while the user edits keys: kept when the list
// is read from the device, loaded from a profile or written whole to the device, and put back
// when the edits made since are dropped. It also knows whether edits were made since.
class KeptKeyList {
public:
    // keys is what the device and the profile hold now: nothing is pending.
    void Keep(const std::vector<KeyAssignmentEntry>& keys) {
        kept_ = keys;
        edited_ = false;
    }
    // The current list was changed (and may reach the profile file before the device).
    void MarkEdited() { edited_ = true; }
    bool Edited() const { return edited_; }
    const std::vector<KeyAssignmentEntry>& Keys() const { return kept_; }
    // A repair that holds for the device's list as well (a macro renumbered or gone); whether
    // edits are pending does not change.
    void Repair(std::vector<KeyAssignmentEntry> keys) { kept_ = std::move(keys); }
    // The kept list becomes held again, stored as the profile's key list, and nothing is pending.
    // False, with nothing changed, when no edit was made since the list was kept.
    bool PutBack(std::vector<KeyAssignmentEntry>& held, CBasicProfiledata& profile);

private:
    std::vector<KeyAssignmentEntry> kept_;
    bool edited_ = false;
};

}  // namespace devices
