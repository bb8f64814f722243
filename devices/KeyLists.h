// The key lists a keyboard or a mouse holds, replaced whole or one key at a time, each change
// stored at once in the matching document of the device's profile data: the current key list in
// the profile document, the config key list (a profile other than the current one, loaded for
// editing) in the config document. Only the documents in memory change; the files are written
// when the device's owner saves them.
#pragma once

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

}  // namespace devices
