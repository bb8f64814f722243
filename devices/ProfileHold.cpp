/*
 * Keeps the device-holds mark in profile documents and files in step with the owner's flags.
 * MarkFile marks a file directly. Load carries an unknown state onto a newly loaded profile.
 * Written clears both flags only after a whole write.
 */
#include "devices/ProfileHold.h"

namespace devices {

using Holds = CBasicProfiledata::DeviceHolds;

bool ProfileHold::MarkFile(const CDuiString& path, const CDuiString& factoryPath, int index) {
    if (path.IsEmpty()) {
        return false;
    }
    // The device index and factory path are set before loading, so entries the file lacks come
    // from the factory profile.
    CBasicProfiledata file;
    file.SetDeviceIndex(index);
    file.SetDefaultProfilePath(factoryPath);
    file.SetProfilePath(path);
    file.LoadProfile(path);
    // A file that is already marked is not rewritten, and the call still reports success.
    if (file.GetDeviceHolds() == Holds::Unknown) {
        return true;
    }
    file.SetDeviceHolds(Holds::Unknown);
    return file.SaveProfile();
}

void ProfileHold::Load(CBasicProfiledata& profile) {
    // Once unknown, the state stays unknown across loads until a whole write.
    unknown_ = unknown_ || profile.GetDeviceHolds() == Holds::Unknown;
    if (unknown_ && profile.GetDeviceHolds() != Holds::Unknown) {
        profile.SetDeviceHolds(Holds::Unknown);
        profile.SaveProfile();
    }
}

void ProfileHold::Written(bool whole, CBasicProfiledata& profile) {
    // A partial write leaves both the flags and the mark as they are.
    if (!whole) {
        return;
    }
    unknown_ = false;
    told_ = false;
    if (profile.GetDeviceHolds() != Holds::Profile) {
        profile.SetDeviceHolds(Holds::Profile);
        profile.SaveProfile();
    }
}

}  // namespace devices
