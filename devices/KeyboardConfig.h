// The keyboard's configuration block: 31 bytes per profile slot in its settings memory (slot P at
// offset P x 31; byte 0 of offset 0 is the number of the active slot). It carries the keyboard's
// hardware light setting and its system options. The program reads the active slot's block into
// its state and the profile, and writes the profile back as slot 0.
//
//   0 active slot         6-8 red, green, blue     19 W-key flag        25 custom colour group
//   1 light mode code     9-17 reserved            20 6-key flag        26, 27 stored extras
//   2 brightness 0-4      18 zone light mode       21 Windows-key lock  28 dual: key 1 to F1
//   3 speed, as K - speed                          22 polling rate 0-3  29 dual: right Alt
//   4 direction, 5 multicolour flag                23, 24 reserved      30 dual: key Y to Print
//
// Light modes travel as codes of the model's mode-code table (the page's mode index on the
// program's side); codes 29 and 30 travel as 0xFE, which reads back as "keep the current mode".
// Speeds travel inverted against K (3 on two layouts, 4 on every other keyboard).
//
// Decoding and encoding are plain functions; the read and the write are the two exchanges with
// the keyboard. Values from the keyboard and from profiles are clamped before anything uses them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "link/HidCommandChannel.h"
#include "link/ProfileRecords.h"
#include "link/ProfiledataKeyboard.h"

namespace devices {

inline constexpr int kConfigBlockSize = 31;
using ConfigBlock = std::array<BYTE, kConfigBlockSize>;

// Mode byte of "keep the program's mode": what modes with codes 29 and 30 are written as.
inline constexpr BYTE kKeepModeCode = 0xFE;
inline constexpr BYTE kMaxBrightness = 4;

// What the keyboard's model changes about the block.
struct KeyboardBlockTraits {
    int speedMax = 4;  // K
    // The model answers whether its light is on (0x21) after the block is read.
    bool queriesLightEnabled = false;

    // K = 3 and the light query for "keyboard_T410_T59_us" and "keyboard_T410_T59_jk".
    static KeyboardBlockTraits ForLayout(const std::wstring& layoutName);
};

// The keyboard's own view of the block.
struct KeyboardSettings {
    BYTE slot = 0;
    BYTE mode = 0;
    BYTE brightness = 0;
    BYTE speed = 0;
    BYTE direction = 0;
    BYTE multiColor = 0;
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
    BYTE zoneMode = 0;
    BYTE customGroup = 0;

    bool operator==(const KeyboardSettings&) const = default;
};

// A block as the program takes it in.
struct DecodedConfig {
    BYTE slot = 0;
    ConfigBlock copy{};  // byte 0 = slot, byte 1 mapped to the mode index (when known), byte 16 = 0
    KeyboardSettings settings;
    LightInfo light{};
    KeyboardSystemSettings system;
    DualFunctionSettings dual;
    BYTE dualFunctionPicture = 0;  // Key1ToF1 + 2 KeyYToPrint + 4 KeyWToLeft + 8 AltRToLeft
    // The light mode changed against the state before, or is one of the custom modes 19 and 20:
    // the light effects start over.
    bool restartEffects = false;
};

// The block of slot read as raw. before and systemBefore are the program's state before the
// read: the mode is kept when the block says 0xFE or names a code the table does not have, and
// the repeat settings, which the block does not carry, stay.
DecodedConfig DecodeConfigBlock(const ConfigBlock& raw, BYTE slot,
                                const std::vector<int>& modeCodes, int speedMax,
                                const LightInfo& before,
                                const KeyboardSystemSettings& systemBefore);

// The block written from the profile's light state, system and dual-function settings. A mode
// past the mode-code table is written with mode 0's code (0 with an empty table); brightness and
// speed are clamped to 0-4 and 0-K.
ConfigBlock EncodeConfigBlock(const LightInfo& light, const KeyboardSystemSettings& system,
                              const DualFunctionSettings& dual, BYTE slotByte,
                              const std::vector<int>& modeCodes, int speedMax);

// Reads the active slot (one byte at offset 0, 0x05) and its block (31 bytes at slot x 31) and
// decodes them into out. Also clears the channel's light-sync flag and, for a model that has it,
// asks the light state (0x21, *lightEnabled preset to 1 when given). 1 when read; on a closed
// channel 0 and nothing changes (out, the flag); a failed read gives its result and changes
// nothing either.
int ReadKeyboardConfig(CHidCommandChannel& channel, const std::vector<int>& modeCodes,
                       const KeyboardBlockTraits& traits, const LightInfo& before,
                       const KeyboardSystemSettings& systemBefore, DecodedConfig& out,
                       int* lightEnabled = nullptr);

// Stores a decoded block in the profile (system stages, dual function, light state) and saves
// the profile file; false when the file was not written.
bool StoreConfigInProfile(CKeyboardProfiledata& profile, const DecodedConfig& config);

// Writes the profile's block to slot page (offset page x 31) as 0x01, 0x06, 0x02; byte 0 is
// slotByte (0 makes slot 0 active). 1 when written; 0 on a closed channel; otherwise the first
// failed command's result.
int WriteKeyboardConfig(CHidCommandChannel& channel, CKeyboardProfiledata& profile, int page,
                        BYTE slotByte, const std::vector<int>& modeCodes, int speedMax);

// What a notification code of the keyboard asks for.
enum class KeyboardNotice {
    None,             // nothing to do
    SettingsChanged,  // 0x0401: read the block again soon (50 ms)
    FactoryReset,     // 0x0402: restore the default profile, read the block later (1800 ms)
    LightEnabled,     // 0x0800 (off) and 0x0801 (on); value 0 or 1
    PresetColour,     // 0x0300-0x0310 on the wired interface; value the colour 0-16
    SlotSwitch,       // 0x10xx, 0x11xx (slot = low nibble), 0x8000-0xFFFF (slot = high nibble & 15)
    KeyEvent,         // 0x05xx (value key, kind 1) and 0x06xx (kind 2)
};
struct KeyboardNotify {
    KeyboardNotice notice = KeyboardNotice::None;
    int value = 0;
    int kind = 0;
};
// viaReceiver: the code came from the receiver's notification interface, which carries no preset
// colour codes. 0x0404 and codes the keyboard does not define ask for nothing.
KeyboardNotify DecodeKeyboardNotify(WORD code, bool viaReceiver);

}  // namespace devices
