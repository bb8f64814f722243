// The keyboard's update collection, found by the vendor and product ids of the parameter block and
// opened once for both reading and writing, so requests and packets always go to one keyboard.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "fwtool/FwProtocol.h"
#include "platform/core/Event.h"
#include "platform/core/Types.h"

namespace fentrix {

// The collection marker of the update collection in an interface path.
inline constexpr const char* kUpdateCollection = "col05";

// True when the interface path holds the match pattern ("vid_3738&pid_00d2") and the update
// collection's marker. Both compare case-sensitively, as the paths are built in lower case.
bool MatchesUpdateInterface(const std::string& path, const std::string& pattern);

class UpdateDevice {
public:
    enum class FindResult {
        kNone,          // no matching interface
        kOpened,        // exactly one matched and it is open for reading and writing
        kAmbiguous,     // more than one keyboard matches: none is opened
        kOpenFailed,    // it matched but could not be opened (permissions, gone again)
        kNotSimulated,  // it matched, but only simulated keyboards may be written: none is opened
    };
    enum class ReadResult { kReport, kTimeout, kAborted, kGone };

    ~UpdateDevice();
    UpdateDevice(const UpdateDevice&) = delete;
    UpdateDevice& operator=(const UpdateDevice&) = delete;

    // One scan of the present HID interfaces. *path gets the matching path (when one matched).
    // With simulatedOnly, a keyboard that is not marked simulated is closed again unwritten.
    static FindResult FindAndOpenDevice(const std::string& pattern,
                                        std::unique_ptr<UpdateDevice>* device, std::string* path,
                                        bool simulatedOnly = false);

    // Reads one input report of the collection. kTimeout after timeoutMs without a report,
    // kAborted when abort is set, kGone when the keyboard went away (or the read failed).
    ReadResult Read(Report* report, std::size_t* size, DWORD timeoutMs, core::Event* abort);
    // Writes one 33-byte output report and waits for it to complete (at most timeoutMs).
    bool Write(const Report& report, DWORD timeoutMs, core::Event* abort);

    const std::string& Path() const { return path_; }

private:
    struct Impl;
    UpdateDevice(std::unique_ptr<Impl> impl, std::string path);
    std::unique_ptr<Impl> impl_;
    std::string path_;
};

}  // namespace fentrix
