#include "sim/SimMemoryFile.h"

#include <json/json.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"

namespace sim {

namespace {

namespace fs = std::filesystem;

// Far beyond any device's memory written as text (the largest is about 200 KB).
constexpr std::size_t kMaxStateFileSize = std::size_t{16} << 20;

// The memory areas a state file holds and a devices-file entry may give, by name.
struct MemoryArea {
    const char* name;
    std::vector<std::uint8_t> SimCommandMemory::*area;
};
constexpr MemoryArea kMemoryAreas[] = {
    {"settings", &SimCommandMemory::settings}, {"layout", &SimCommandMemory::layout},
    {"keys", &SimCommandMemory::keys},         {"led_index", &SimCommandMemory::ledIndex},
    {"colours", &SimCommandMemory::colours},   {"macros", &SimCommandMemory::macros},
    {"shoot", &SimCommandMemory::shoot},
};

// Bytes written as a string of hexadecimal pairs ("0A1BFF"); false on anything else.
bool BytesOfHex(const Json::Value& v, std::vector<std::uint8_t>& out) {
    if (!v.isString()) {
        return false;
    }
    const std::string text = v.asString();
    if (text.size() % 2 != 0) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            const char c = text[k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return false;
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    out = std::move(bytes);
    return true;
}

std::string HexOf(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string Hex4(std::uint16_t v, bool upper) {
    char text[8];
    std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", v);
    return text;
}

// A 16-bit member of the file; -1 when it is missing or not one.
long IdOf(const Json::Value& root, const char* key) {
    const Json::Value& v = root[key];
    if (!v.isIntegral() || v.asLargestInt() < 0 || v.asLargestInt() > 0xFFFF) {
        return -1;
    }
    return static_cast<long>(v.asLargestInt());
}

// Puts the file's memory areas into memory when the file holds the owner's memory of that shape
// (see the header); otherwise leaves memory as it is and *why says what is wrong with the file.
bool TakeOwnersMemory(const std::string& text, const SimMemoryOwner& owner,
                      SimCommandMemory& memory, std::string* why) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errs;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errs);
    } catch (const std::exception& e) {
        // The reader throws on nesting deeper than its stack limit.
        errs = e.what();
    }
    if (!parsed || !root.isObject()) {
        *why = "it is not a JSON object";
        return false;
    }
    if (!root["kind"].isString() || root["kind"].asString() != owner.kind ||
        IdOf(root, "vid") != owner.vendorId || IdOf(root, "pid") != owner.productId) {
        *why = "it does not hold this device's memory";
        return false;
    }
    std::vector<std::vector<std::uint8_t>> areas;
    for (const MemoryArea& a : kMemoryAreas) {
        std::vector<std::uint8_t> bytes;
        if (!BytesOfHex(root[a.name], bytes)) {
            *why = std::string("its \"") + a.name + "\" is not hexadecimal bytes";
            return false;
        }
        if (bytes.size() != (memory.*(a.area)).size()) {
            *why = std::string("its \"") + a.name + "\" holds " + std::to_string(bytes.size()) +
                   " bytes where the device has " + std::to_string((memory.*(a.area)).size());
            return false;
        }
        // The key positions are the model's own: a key table written in other positions would
        // put the keys in the wrong places.
        const bool fixed =
            a.area == &SimCommandMemory::layout || a.area == &SimCommandMemory::ledIndex;
        if (fixed && bytes != memory.*(a.area)) {
            *why = "its key layout is not this device's";
            return false;
        }
        areas.push_back(std::move(bytes));
    }
    for (std::size_t i = 0; i < areas.size(); ++i) {
        memory.*(kMemoryAreas[i].area) = std::move(areas[i]);
    }
    return true;
}

// Writes the file whole from the memory; says once when it cannot.
class FileKeeper {
public:
    FileKeeper(fs::path file, SimMemoryOwner owner)
        : file_(std::move(file)), owner_(std::move(owner)) {}

    // The state file the memory was taken from: every write of it keeps its permissions.
    void TakenFrom(const core::FileOrigin& origin) { origin_ = origin; }

    void Write(const SimCommandMemory& m) {
        Json::Value root(Json::objectValue);
        root["kind"] = owner_.kind;
        root["vid"] = owner_.vendorId;
        root["pid"] = owner_.productId;
        for (const MemoryArea& a : kMemoryAreas) {
            root[a.name] = HexOf(m.*(a.area));
        }
        Json::StreamWriterBuilder builder;
        std::string error;
        if (!core::WriteFileAtomic(file_, Json::writeString(builder, root), &error, origin_) &&
            !failed_) {
            failed_ = true;
            core::OutputDebugString("simulated " + owner_.Name() +
                                    ": cannot write its state file " + file_.string() + " (" +
                                    error + "); what it is sent is not kept\n");
        }
    }

    // The device's write listener (called with its memory lock held, so never twice at once).
    void OnMemory(const SimCommandMemory& m, SimCommandDevice::MemoryEvent event) {
        if (event == SimCommandDevice::MemoryEvent::Written && m.openTransactions > 0) {
            owed_ = true;  // written at the transaction's end
            return;
        }
        if (event == SimCommandDevice::MemoryEvent::TransactionEnded && !owed_) {
            return;
        }
        owed_ = false;
        Write(m);
    }

private:
    fs::path file_;
    SimMemoryOwner owner_;
    core::FileOrigin origin_;
    bool owed_ = false;
    bool failed_ = false;
};

}  // namespace

std::string SimMemoryOwner::Name() const {
    return kind + " " + Hex4(vendorId, true) + ":" + Hex4(productId, true);
}

void PutMemoryAreas(const Json::Value& areas, SimCommandMemory& memory) {
    if (!areas.isObject()) {
        return;
    }
    for (const MemoryArea& a : kMemoryAreas) {
        BytesOfHex(areas[a.name], memory.*(a.area));
    }
}

bool KeepMemoryInFile(const std::shared_ptr<SimCommandDevice>& device, const fs::path& file,
                      const SimMemoryOwner& owner) {
    auto keeper = std::make_shared<FileKeeper>(file, owner);
    bool taken = false;
    bool keep = true;
    device->EditMemory([&](SimCommandMemory& m) {
        std::string text;
        int code = 0;
        core::FileOrigin origin;
        if (!core::ReadWholeFile(file, text, kMaxStateFileSize, &code, &origin) && code == ENOENT) {
            keeper->Write(m);  // the first start: the memory the device was made with
            return;
        }
        std::string why;
        if (code != 0) {
            why = code == EFBIG    ? "it is too large"
                  : code == EINVAL ? "it is not a regular file"
                                   : std::string("it cannot be read: ") + std::strerror(code);
        } else if (TakeOwnersMemory(text, owner, m, &why)) {
            keeper->TakenFrom(origin);
            taken = true;
            return;
        }
        std::string line = "simulated " + owner.Name() + ": state file " + file.string() +
                           " not taken (" + why + "); ";
        // One line says it all: why the file was not taken and where its copy went.
        if (core::KeepAside(file, core::kMaxCopySize, false)) {
            line += "kept aside as " + file.string() + ".bad; the device starts from its " +
                    "factory memory";
            keeper->Write(m);
        } else {
            // What cannot be copied aside is not written over either.
            line += "it cannot be kept aside, so the device starts from its factory memory and " +
                    std::string("keeps nothing in it");
            keep = false;
        }
        core::OutputDebugString(line + "\n");
    });
    if (keep) {
        device->SetWriteListener(
            [keeper](const SimCommandMemory& m, SimCommandDevice::MemoryEvent event) {
                keeper->OnMemory(m, event);
            });
    }
    return taken;
}

fs::path DefaultMemoryFolder() {
    fs::path base;
    if (const char* v = std::getenv("XDG_STATE_HOME"); v != nullptr && *v == '/') {
        base = v;
    } else {
        const fs::path home = core::HomeDir();
        if (home.empty()) {
            return {};
        }
        base = home / ".local" / "state";
    }
    return base / WideToUtf8(core::kProductName) / "sim";
}

std::string MemoryFileName(const SimMemoryOwner& owner) {
    return owner.kind + "-" + Hex4(owner.vendorId, false) + "-" + Hex4(owner.productId, false) +
           ".json";
}

}  // namespace sim
