// The mouse's settings page on the wire and the exchanges that move it.
//
// The mouse keeps profile slot P at offset P << 7 (byte 0 of slot 0 is the active slot). A read
// takes 71 bytes at P << 7, a write sends 66 bytes at page << 7:
//   0 active slot; 1 light mode code; 2 brightness; 3 speed, inverted (4 - speed); 4 direction;
//   5 multicolour; 6-8 red, green, blue; 9, 10 zero; 11 report rate; 12 current DPI stage;
//   13 zero; 14 + 9i .. 22 + 9i, i = 0-4: stage i (on, X-and-Y, X index and Y index 16-bit
//   little-endian, red, green, blue), zero past the profile's stages; 59 an argument byte; 60-61
//   and 62-63 two 16-bit little-endian arguments (callers pass 1, the screen width and height);
//   64, 65 the correction minimum and threshold of the first selected correction entry, else 0.
//
// Light modes: the page's mode n travels as entry n of the mode-code table; a mode of 10 or more
// (the user's own light sequences, which the device does not hold) goes as mode 0. A mode the
// table has no entry for is sent as its number. On the way back a code becomes the first index
// whose entry equals it, or stays as it is when none does.
//
// Values from the device are clamped on read (brightness and speed 0-4, the stage 0-4), since
// they index tables of the program. Every exchange in receiver mode is preceded by the link query
// (ReceiverGate.h); a failed read changes nothing.
#pragma once

#include <array>
#include <vector>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "link/ProfileRecords.h"
#include "platform/core/Types.h"

namespace devices {

inline constexpr int kMousePageStride = 128;
inline constexpr int kMousePageReadSize = 71;
inline constexpr int kMousePageWriteSize = 66;
inline constexpr int kMouseStages = 5;
inline constexpr int kMouseUserModeFirst = 10;
inline constexpr int kMouseHighestLevel = 4;  // brightness and speed

using MousePageBytes = std::array<BYTE, kMousePageWriteSize>;
using MousePageCopy = std::array<BYTE, kMousePageReadSize>;

// What the program writes to a page (from the profile and the caller's arguments).
struct MousePageSettings {
    LightInfo light{};
    int reportRate = 0;
    int stageActive = 0;
    std::vector<DpiStage> stages;
    std::vector<CorrectInfoEntry> correction;
    BYTE slotByte = 0;
    BYTE arg59 = 1;
    WORD arg60 = 0;  // screen width
    WORD arg62 = 0;  // screen height
};

// What a read gives the program.
struct MousePageRead {
    int slot = 0;  // P, the active profile slot
    BYTE mode = 0;
    BYTE brightness = 0;
    BYTE speed = 0;
    BYTE multiColor = 0;
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
    int stage = 0;  // the current DPI stage, 0-4
    // The page as read: byte 0 = P, byte 1 mapped to its mode index, byte 9 = 0.
    MousePageCopy page{};
};

// The device code of a page mode (see above).
BYTE MouseModeCode(int mode, const std::vector<int>& modeCodes);
// The mode index of a device code: the first entry equal to it, else the code itself.
BYTE ModeIndexOfCode(BYTE code, const std::vector<int>& modeCodes);

MousePageBytes EncodeMousePage(const MousePageSettings& settings,
                               const std::vector<int>& modeCodes);
MousePageRead DecodeMousePage(const MousePageCopy& page, int slot,
                              const std::vector<int>& modeCodes);

// Reads the active slot (1 byte at 0) and its page. 1 with out filled; otherwise 0 (closed
// channel, lost link) or the failed read's result, out untouched.
int ReadMousePage(CHidCommandChannel& channel, const std::vector<int>& modeCodes,
                  MousePageRead& out);
// Writes the page at page << 7 in one framed write (0x01, 0x06, 0x02; ReceiverGate.h).
int WriteMousePage(CHidCommandChannel& channel, const MousePageBytes& bytes, int page = 0);

}  // namespace devices
