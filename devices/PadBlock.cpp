/*
 * Converts the pad's settings block between the program's form and the device's. Read fetches the
 * profile byte, then that profile's block, and turns the mode code into a table index and the
 * device speed into 0-4. SetLight changes only the program's bytes. Write runs Read first when
 * nothing has been read yet, then sends what ToDevice builds. unknownCode_ links Read to ToDevice:
 * a code the table lacks is remembered until SetLight changes the mode.
 */
#include "devices/PadBlock.h"

#include <algorithm>

#include "devices/MousePage.h"
#include "devices/ReceiverGate.h"

namespace devices {

namespace {

// Keeps a level in 0-4 so it fits the device's range; for example 7 becomes 4 and -1 becomes 0.
BYTE Clamp4(int v) {
    return static_cast<BYTE>(std::clamp(v, 0, PadSettingsBlock::kHighestLevel));
}

// The bytes the program sets; the others come from the device.
constexpr int kProgramBytes[] = {1, 2, 3, 5, 6, 7, 8};

}  // namespace

void PadSettingsBlock::SetLight(const LightInfo& light) {
    // Only a change of mode drops the remembered unknown code; setting the same mode again keeps
    // it, so ToDevice still sends that code back.
    if (light.SelectItem != block_[1]) {
        unknownCode_ = -1;
    }
    block_[1] = light.SelectItem;
    block_[2] = light.Light;
    block_[3] = light.Speed;
    block_[5] = light.MultiColor;
    block_[6] = light.Red;
    block_[7] = light.Green;
    block_[8] = light.Blue;
}

PadSettingsBlock::Bytes PadSettingsBlock::ToDevice(const std::vector<int>& modeCodes) const {
    Bytes out = block_;
    out[2] = Clamp4(block_[2]);
    if (rule_ == UnknownModeRule::KeepUnknown) {
        const std::size_t mode = block_[1];
        out[1] = unknownCode_ == block_[1] || mode >= modeCodes.size()
                     ? block_[1]
                     : static_cast<BYTE>(modeCodes[mode] & 0xFF);
        // Speed is stored inverted on the device: program speed 1 goes as 4 - 1 = 3.
        out[3] = static_cast<BYTE>(kHighestLevel - Clamp4(block_[3]));
        return out;
    }
    // For example, mode 9 goes as entry 0 of the table, and mode 5 with a 3-entry table goes as 5.
    const int index = block_[1] > kHighestMode ? 0 : block_[1];
    out[1] = static_cast<std::size_t>(index) < modeCodes.size()
                 ? static_cast<BYTE>(modeCodes[static_cast<std::size_t>(index)] & 0xFF)
                 : static_cast<BYTE>(index);
    out[3] = static_cast<BYTE>(kHighestLevel - Clamp4(block_[3]));
    return out;
}

int PadSettingsBlock::Read(CHidCommandChannel& channel, const std::vector<int>& modeCodes,
                           int* profile) {
    if (!channel.IsOpen()) {
        return kWriteNotLinked;
    }
    BYTE p = 0;
    int result = channel.ReadConfig(&p, 1, 0);
    if (result != cmd::kResultOk) {
        return result;
    }
    std::array<BYTE, kReadSize> buffer{};
    // Profile P's block sits at P x 31; P = 2 reads 31 bytes at offset 62.
    result = channel.ReadConfig(buffer.data(), kReadSize, p * kReadStride);
    if (result != cmd::kResultOk) {
        return result;
    }
    // block_ is touched only after both reads succeed, and only the first 21 of the 31 bytes are
    // kept.
    std::copy_n(buffer.begin(), kSize, block_.begin());
    block_[0] = p;
    block_[1] = ModeIndexOfCode(buffer[1], modeCodes);
    unknownCode_ = std::find(modeCodes.begin(), modeCodes.end(), buffer[1]) == modeCodes.end()
                       ? buffer[1]
                       : -1;
    block_[2] = Clamp4(buffer[2]);
    // Device speed 3 becomes program speed 4 - 3 = 1.
    block_[3] = static_cast<BYTE>(kHighestLevel - Clamp4(buffer[3]));
    read_ = true;
    if (profile) {
        *profile = p;
    }
    return cmd::kResultOk;
}

int PadSettingsBlock::Write(CHidCommandChannel& channel, const std::vector<int>& modeCodes,
                            int page) {
    if (!channel.IsOpen()) {
        return kWriteNotLinked;
    }
    if (!read_) {
        // The device's own bytes are not known yet: fetch them, keeping what the program set.
        const Bytes mine = block_;
        const int result = Read(channel, modeCodes);
        if (result != cmd::kResultOk) {
            return result;
        }
        // Read replaced every byte, so only the program's bytes 1-3 and 5-8 are put back; byte 0
        // and the device's bytes stay as read.
        for (int i : kProgramBytes) {
            block_[static_cast<std::size_t>(i)] = mine[static_cast<std::size_t>(i)];
        }
    }
    const Bytes out = ToDevice(modeCodes);
    // The block goes to page x 64; page 1 writes at offset 64.
    return RunFramedWrite(channel, {[&out, page](CHidCommandChannel& ch) {
                              return ch.WriteConfig(out.data(), kSize, page * kWriteStride);
                          }});
}

}  // namespace devices
