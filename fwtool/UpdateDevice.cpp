#include "fwtool/UpdateDevice.h"

#include <vector>

#include "platform/core/Debug.h"
#include "platform/hid/Hid.h"

namespace fentrix {

bool MatchesUpdateInterface(const std::string& path, const std::string& pattern) {
    return !pattern.empty() && path.find(pattern) != std::string::npos &&
           path.find(kUpdateCollection) != std::string::npos;
}

struct UpdateDevice::Impl {
    std::shared_ptr<hid::Device> device;
};

UpdateDevice::UpdateDevice(std::unique_ptr<Impl> impl, std::string path)
    : impl_(std::move(impl)), path_(std::move(path)) {}

UpdateDevice::~UpdateDevice() = default;

UpdateDevice::FindResult UpdateDevice::FindAndOpenDevice(const std::string& pattern,
                                                         std::unique_ptr<UpdateDevice>* device,
                                                         std::string* path, bool simulatedOnly) {
    std::vector<hid::InterfaceInfo> interfaces;
    if (!hid::Enumerate(interfaces)) {
        core::OutputDebugString(std::string_view("tasrin error SetupDiGetClassDevs\n"));
        return FindResult::kNone;
    }
    std::vector<std::string> matches;
    for (const auto& info : interfaces) {
        if (MatchesUpdateInterface(info.path, pattern)) {
            matches.push_back(info.path);
        }
    }
    if (matches.empty()) {
        return FindResult::kNone;
    }
    if (path) {
        *path = matches.front();
    }
    // Two keyboards of the model: flashing one while the other paces it must never happen.
    if (matches.size() > 1) {
        return FindResult::kAmbiguous;
    }
    hid::OpenMode mode;
    mode.read = true;
    mode.write = true;
    hid::IoStatus status = hid::IoStatus::Ok;
    std::shared_ptr<hid::Device> opened = hid::Open(matches.front(), mode, &status);
    if (!opened) {
        core::OutputDebugString(std::string_view("读访问打开设备失败\n"));
        return FindResult::kOpenFailed;
    }
    // A made-up image must never reach a real keyboard: without the simulator's mark, the
    // keyboard is closed again before a byte is written.
    if (simulatedOnly && !opened->IsSimulated()) {
        return FindResult::kNotSimulated;
    }
    // The collection must carry the update reports (id 5, 33 bytes each way); a path that only
    // looks right is not written to.
    const hid::PreparsedData& collection = opened->Preparsed();
    if (collection.ReportLengthOf(hid::ReportType::Input, kReportId) != kReportSize ||
        collection.ReportLengthOf(hid::ReportType::Output, kReportId) != kReportSize) {
        core::OutputDebugString(
            std::string_view("the update collection does not have 33-byte reports of id 5\n"));
        return FindResult::kOpenFailed;
    }
    core::OutputDebugString(std::string_view("读访问打开设备成功\n"));
    core::OutputDebugString(std::string_view("写访问打开设备成功\n"));
    auto impl = std::make_unique<Impl>();
    impl->device = std::move(opened);
    device->reset(new UpdateDevice(std::move(impl), matches.front()));
    return FindResult::kOpened;
}

UpdateDevice::ReadResult UpdateDevice::Read(Report* report, std::size_t* size, DWORD timeoutMs,
                                            core::Event* abort) {
    std::size_t n = 0;
    const hid::IoStatus status =
        impl_->device->Read(report->data(), report->size(), &n, timeoutMs, abort);
    if (size) {
        *size = n;
    }
    switch (status) {
        case hid::IoStatus::Ok:
            return ReadResult::kReport;
        case hid::IoStatus::Timeout:
            return ReadResult::kTimeout;
        case hid::IoStatus::Aborted:
            return ReadResult::kAborted;
        default:
            // Gone, or a read that cannot work: either way the keyboard is lost to the update.
            return ReadResult::kGone;
    }
}

bool UpdateDevice::Write(const Report& report, DWORD timeoutMs, core::Event* abort) {
    std::size_t written = 0;
    return impl_->device->Write(report.data(), report.size(), &written, timeoutMs, abort) ==
           hid::IoStatus::Ok;
}

}  // namespace fentrix
