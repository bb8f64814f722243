/*
 * Reads the per-gun recoil event files from the user folder, packs them into one block and sends
 * it to the device in a single framed write. WriteRecoilData first checks the link, copies the
 * device info when it reads, then calls ReadRecoilGuns and BuildRecoilBlock before one
 * WriteShootData step inside RunFramedWrite. A file that is too large or invalid, or a block that
 * is too large, stops the write before anything is sent.
 */
#include "devices/RecoilWriter.h"

#include <system_error>

#include "devices/ReceiverGate.h"
#include "link/JsonFileUtil.h"
#include "pages/ShootControlUI.h"

namespace devices {

namespace {

// Stores 16 bits little-endian: 0x0234 becomes 0x34, 0x02. Bits above 0xFFFF are dropped.
void PutWord(std::vector<BYTE>& block, std::size_t at, std::size_t value) {
    block[at] = static_cast<BYTE>(value & 0xFF);
    block[at + 1] = static_cast<BYTE>((value >> 8) & 0xFF);
}

}  // namespace

// The first oversized or invalid file ends the read with an error, and guns after it are not
// cleared. A missing or unreadable file leaves that gun empty.
int ReadRecoilGuns(const std::filesystem::path& userDir, RecoilGuns& guns) {
    for (int g = 0; g < kRecoilGuns; ++g) {
        std::vector<MacroEvent>& events = guns[static_cast<std::size_t>(g)];
        events.clear();
        const std::filesystem::path file = userDir / pages::ShootFile::FileName(g);
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        // If the size cannot be read (for example, no file), the size check is skipped and the
        // read below decides.
        if (!ec && size > pages::ShootFile::kMaxFileSize) {
            return kRecoilTooLarge;
        }
        CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
        const Json::Value doc = CJsonFileUtil::ReadJsonFileAt(file, state);
        if (state != CJsonFileUtil::ReadState::Ok || doc.isNull()) {
            continue;  // no file (or no JSON): a gun without events
        }
        if (!pages::ValidateShootFile(doc)) {
            // More events than a gun holds is a pattern too long for the mouse; anything else
            // is no gun file.
            const bool tooLong =
                doc.isObject() && doc["Events"].isArray() &&
                doc["Events"].size() > static_cast<Json::ArrayIndex>(pages::ShootFile::kMaxEvents);
            return tooLong ? kRecoilTooLarge : kRecoilNotAGunFile;
        }
        for (const Json::Value& entry : doc["Events"]) {
            MacroEvent ev{};
            MacroEventFromJson(entry, ev);
            events.push_back(ev);
        }
    }
    return cmd::kResultOk;
}

std::optional<std::vector<BYTE>> BuildRecoilBlock(const RecoilGuns& guns) {
    std::size_t size = kRecoilHeaderSize;
    for (const auto& events : guns) {
        // Each gun adds a 4-byte count field plus 4 bytes per event, so a gun with 3 events adds
        // 16 bytes.
        size += 4 + 4 * events.size();
    }
    if (size > kRecoilMaxBlock) {
        return std::nullopt;
    }
    std::vector<BYTE> block(size, 0);
    PutWord(block, 0, kRecoilMagic);
    PutWord(block, 2, size);
    PutWord(block, 4, kRecoilGuns);
    std::size_t at = kRecoilHeaderSize;
    for (std::size_t g = 0; g < guns.size(); ++g) {
        // Gun g's offset goes at byte 16+2g and points at its count. The count takes 2 bytes, the
        // next 2 stay zero, and the events follow.
        PutWord(block, 16 + 2 * g, at);
        PutWord(block, at, guns[g].size());
        at += 4;
        for (const MacroEvent& ev : guns[g]) {
            // Each event is packed as 4 bytes: the delay's low and high bytes, then type, then
            // code.
            block[at] = ev.DelayLow;
            block[at + 1] = ev.DelayHigh;
            block[at + 2] = ev.Type;
            block[at + 3] = ev.Code;
            at += 4;
        }
    }
    return block;
}

int WriteRecoilData(CHidCommandChannel& channel, const std::filesystem::path& userDir,
                    DeviceInfoBlock* info) {
    // The link is checked before any file work. Device info is copied out only when the read
    // succeeds and info is non-null, and a failed read does not stop the write.
    if (!IsLinked(channel)) {
        return kWriteNotLinked;
    }
    DeviceInfoBlock read;
    if (channel.ReadDeviceInfo(&read) == cmd::kResultOk && info) {
        *info = read;
    }
    RecoilGuns guns;
    const int files = ReadRecoilGuns(userDir, guns);
    if (files != cmd::kResultOk) {
        return files;
    }
    const std::optional<std::vector<BYTE>> block = BuildRecoilBlock(guns);
    if (!block) {
        return kRecoilTooLarge;
    }
    // The block is sent as the only step, so the result follows RunFramedWrite's rules for the
    // begin, the step and the end.
    return RunFramedWrite(channel, {[&block](CHidCommandChannel& ch) {
                              return ch.WriteShootData(block->data(),
                                                       static_cast<int>(block->size()));
                          }});
}

}  // namespace devices
