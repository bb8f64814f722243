// A simulated keyboard true to a model: its layout table holds the factory key codes of the
// model's keys at the model's own device positions (by default every key the program knows in an
// order of its own, some keys missing, placeholder positions and a key the program does not know;
// or the keys of one keyboard model, see sim/fromtables), its LED index table numbers the LEDs in
// the model's order, its
// settings memory holds one 31-byte configuration block per profile slot with the active slot in
// byte 0, and its macro memory has the model's capacity (information byte 6, in 128-byte units).
//
// The keyboard also acts on its own, as the real one does when its keys are used: it changes a
// setting (0x0401), restores its factory settings (0x0402), switches profile slots (0x10xx, 0x11xx
// or 0x8xxx), turns its light on or off (0x0801, 0x0800) and picks a preset colour (0x0300 to
// 0x0310). Each changes the memory first and then sends the code as a notification report on the
// notification collection of the wired keyboard or of its receiver (only while linked).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/SimCommandHid.h"
#include "sim/SimCommandProtocol.h"

namespace sim {

struct SimKeyboardModelLayout {
    // Information byte 6: macro memory in 128-byte units.
    int macroUnits = 64;
    // The model's keys (program key indices below 126) in the order of its positions; empty: every
    // key the program knows, in an order of the model's own.
    std::vector<int> keys;
    // The LED number of each position when it has one entry per position; otherwise the LEDs run
    // from the last position to the first.
    std::vector<std::uint8_t> leds;
    // Program key indices (below 126) whose factory code this model does not have.
    std::vector<int> missingKeys = {17, 103, 123, 124};
    // Positions holding 20 00 00 (no key), and one position holding a code the program's default
    // table does not have (F13, 20 00 68).
    int placeholders = 2;
    bool unknownKey = true;
    // Profile slots in the settings memory.
    int slots = 8;
};

// Where the model puts things, for tests that check what the host wrote.
struct SimKeyboardModelMap {
    int positions = 0;                // information byte 5
    std::vector<int> positionOfKey;   // program key index (0..169) -> position, -1 when absent
    std::vector<int> keyAtPosition;   // position -> program key index, -1 for no program key
    std::vector<std::uint8_t> ledAt;  // position -> LED number
};

SimKeyboardModelMap KeyboardModelMap(const SimKeyboardModelLayout& shape = {});
// The factory memory of the model.
SimCommandMemory KeyboardModelMemory(const SimKeyboardModelLayout& shape = {});
// The model keyboard and its receiver (linked) on one memory.
SimCommandPair MakeSimModelKeyboard(const SimKeyboardModelLayout& shape = {});

// The 31-byte block of slot p in the factory memory: mode code p + 1, brightness 4, speed byte 1,
// colour (255, 20 p, 0), polling rate 3, reserved byte 16 set (the host clears it in its copy).
inline constexpr int kSimConfigBlockSize = 31;

// How a profile switch is announced.
enum class SimSlotNotify {
    Low10,   // 0x1000 | slot
    Low11,   // 0x1100 | slot
    High80,  // (0x80 | slot) << 8
};

// The keyboard's own actions. via is the wired keyboard or its receiver (the receiver passes the
// report only while linked). False when the report could not be sent (unplugged, unlinked).
bool SendKeyboardNotify(const SimCommandPair& kb, bool viaReceiver, std::uint16_t code);
// Edits the memory (typically the active slot's block) and sends 0x0401.
bool ChangeSettingsOnKeyboard(const SimCommandPair& kb, bool viaReceiver,
                              const std::function<void(SimCommandMemory&)>& edit);
// Restores the model's factory settings, key table and macro memory, then sends 0x0402.
bool FactoryResetKeyboard(const SimCommandPair& kb, bool viaReceiver,
                          const SimKeyboardModelLayout& shape = {});
// Makes slot active (byte 0 of the settings memory) and announces it.
bool SwitchKeyboardSlot(const SimCommandPair& kb, bool viaReceiver, int slot,
                        SimSlotNotify form = SimSlotNotify::Low10);
// Light on (0x0801) or off (0x0800); the 0x21 answer follows.
bool SetKeyboardLight(const SimCommandPair& kb, bool viaReceiver, bool on);
// Preset colour n (0..16) picked on the keyboard: 0x0300 + n.
bool PickKeyboardPresetColour(const SimCommandPair& kb, bool viaReceiver, int n);
// A key with LED number led (0..255, the number the LED index table gives its position) goes
// down (0x0500 + led) or comes up (0x0600 + led), as the keyboard reports its key presses for the
// reactive light effects.
bool PressKeyboardKey(const SimCommandPair& kb, bool viaReceiver, int led, bool down = true);

}  // namespace sim
