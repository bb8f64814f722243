// The 21-byte settings block of the mouse pad, which the headset keeps the same way.
//
// On the device profile P's block is read as 31 bytes at 31 x P (P = the byte at offset 0) and a
// block is written as 21 bytes at 64 x page. Bytes: 0 the current profile P; 1 the light mode (in
// the program the page's mode index, on the device its mode code); 2 brightness; 3 speed (in the
// program 0-4, on the device 4 - speed); 4 the device's own; 5 multicolour; 6-8 red, green, blue;
// 9-20 the device's own.
//
// The block as the program holds it keeps bytes 4 and 9-20 as the device last gave them, so a
// write gives them back unchanged. A failed read keeps the block as it was; a write before any
// read reads the block once first (and writes nothing when that read fails), so the device's own
// bytes are never replaced by zeros. Values read are clamped (brightness and speed 0-4).
//
// Mode codes: mode n goes as entry n of the mode-code table; a mode above 8 goes as mode 0, and a
// mode the table has no entry for as its number. A code read back becomes the first index whose
// entry equals it, or stays when none does. With the KeepUnknown rule (the headset's) a mode read
// as a code the table does not hold goes back as that code for as long as the program leaves the
// mode alone, and any other mode without an entry goes as its number.
#pragma once

#include <array>
#include <vector>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "link/ProfileRecords.h"

namespace devices {

class PadSettingsBlock {
public:
    static constexpr int kSize = 21;
    static constexpr int kReadSize = 31;
    static constexpr int kReadStride = 31;
    static constexpr int kWriteStride = 64;
    static constexpr int kHighestMode = 8;
    static constexpr int kHighestLevel = 4;

    using Bytes = std::array<BYTE, kSize>;

    enum class UnknownModeRule { AsModeZero, KeepUnknown };
    explicit PadSettingsBlock(UnknownModeRule rule = UnknownModeRule::AsModeZero) : rule_(rule) {}

    // The block as the program holds it (mode index, speed 0-4).
    const Bytes& Block() const { return block_; }
    // True once a read has succeeded.
    bool HasDeviceBytes() const { return read_; }
    int Profile() const { return block_[0]; }
    BYTE Mode() const { return block_[1]; }
    BYTE Brightness() const { return block_[2]; }
    BYTE Speed() const { return block_[3]; }

    // Takes the mode, brightness, speed, multicolour and colour of a light state (not Fx).
    void SetLight(const LightInfo& light);

    // The block as sent to the device.
    Bytes ToDevice(const std::vector<int>& modeCodes) const;

    // Reads P and profile P's block. 1 with the block replaced and profile set; otherwise 0
    // (closed channel) or the failed read's result, the block unchanged.
    int Read(CHidCommandChannel& channel, const std::vector<int>& modeCodes,
             int* profile = nullptr);
    // Sends 0x01, the block at page x 64, 0x02. 1 when every command succeeded, else 0 (closed
    // channel, or the first read failed) or the first failed command's result.
    int Write(CHidCommandChannel& channel, const std::vector<int>& modeCodes, int page = 0);

private:
    Bytes block_{};
    bool read_ = false;
    UnknownModeRule rule_;
    // The last code read that the table did not hold, while byte 1 still holds it.
    int unknownCode_ = -1;
};

}  // namespace devices
