#include "platform/hid/Hid.h"

namespace hid {

namespace {

class HidrawBackend : public Backend {
public:
    bool Enumerate(std::vector<InterfaceInfo>& out) override {
        out.clear();
        return true;
    }
    std::shared_ptr<Device> Open(const std::string&, const OpenMode&, IoStatus* status) override {
        if (status) {
            *status = IoStatus::Gone;
        }
        return nullptr;
    }
    bool Probe(const std::string&) override { return false; }
};

}  // namespace

std::shared_ptr<Backend> MakeHidrawBackend() {
    return std::make_shared<HidrawBackend>();
}

}  // namespace hid
