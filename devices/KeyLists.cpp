#include "devices/KeyLists.h"

#include <utility>

namespace devices {

void StoreKeyList(std::vector<KeyAssignmentEntry>& held, std::vector<KeyAssignmentEntry> keys,
                  CBasicProfiledata& profile) {
    held = std::move(keys);
    profile.SetKeyAssignments(held);
}

bool StoreSelectedKey(std::vector<KeyAssignmentEntry>& held, int selected,
                      const KeyAssignmentEntry& entry, CBasicProfiledata& profile) {
    if (selected < 0 || static_cast<std::size_t>(selected) >= held.size()) {
        return false;
    }
    held[static_cast<std::size_t>(selected)] = entry;
    profile.SetKeyAssignments(held);
    return true;
}

void StoreConfigKeyList(std::vector<KeyAssignmentEntry>& held, std::vector<KeyAssignmentEntry> keys,
                        CBasicProfiledata& profile) {
    held = std::move(keys);
    profile.SetConfigKeyAssignments(held);
}

bool KeptKeyList::PutBack(std::vector<KeyAssignmentEntry>& held, CBasicProfiledata& profile) {
    if (!edited_) {
        return false;
    }
    StoreKeyList(held, kept_, profile);
    edited_ = false;
    return true;
}

}  // namespace devices
