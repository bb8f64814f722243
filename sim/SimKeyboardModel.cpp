/*
 * Builds the factory memory of a simulated keyboard model and performs the keyboard's own actions
 * on it. PositionItems fixes the order of positions from the layout shape. KeyboardModelMap and
 * KeyboardModelMemory both derive from that one order, so the map that tests read matches the
 * layout and LED index the memory holds. MakeSimModelKeyboard puts one memory behind both a wired
 * HID device and a receiver device. Each action first edits that shared memory through EditMemory
 * and then sends its code with SendKeyboardNotify on the chosen path.
 */
#include "sim/SimKeyboardModel.h"

#include <algorithm>
#include <memory>

#include "sim/Descriptors.h"
#include "tables/DeviceKeyTables.h"

namespace sim {

namespace {

// Item values below zero mark positions that hold no program key. They never index the key tables,
// and their positions map to key -1.
constexpr int kPlaceholderItem = -1;
constexpr int kUnknownItem = -2;
// F13: a key the model has and the program's default table does not.
constexpr std::uint8_t kUnknownCode[3] = {0x20, 0x00, 0x68};

// The model's position order: the model's keys in an order of its own (its scan matrix), with the
// placeholder and unknown positions in between.
std::vector<int> PositionItems(const SimKeyboardModelLayout& shape) {
    std::vector<int> keys;
    // A key is used only if it is inside the wire key range, not listed in missingKeys, and not a
    // placeholder row in the default table.
    auto usable = [&shape](int k) {
        return k >= 0 && k < KeyboardWireKeyCount &&
               std::find(shape.missingKeys.begin(), shape.missingKeys.end(), k) ==
                   shape.missingKeys.end() &&
               !IsPlaceholderKeyRow(KeyboardDefaultKeyTable[k]);
    };
    // An explicit key list keeps its own order. Out-of-range, missing and repeated keys are
    // dropped, and only the first occurrence of a key stays.
    if (!shape.keys.empty()) {
        for (int k : shape.keys) {
            if (usable(k) && std::find(keys.begin(), keys.end(), k) == keys.end()) {
                keys.push_back(k);
            }
        }
    } else {
        for (int k = 0; k < KeyboardWireKeyCount; ++k) {
            if (usable(k)) {
                keys.push_back(k);
            }
        }
        // Keys are ordered by ((k + 11) * 37) % 131. For example, key 0 gives 14 and key 1 gives
        // 51, so key 0 comes first. On equal values the stable sort keeps the ascending key order.
        std::stable_sort(keys.begin(), keys.end(), [](int a, int b) {
            return ((a + 11) * 37) % 131 < ((b + 11) * 37) % 131;
        });
    }
    std::vector<int> items = keys;
    // Each insertion counts the placeholders already inserted. With the defaults, the first
    // placeholder goes to index 3 and the second to index 43. An index beyond the end appends the
    // placeholder instead.
    for (int i = 0; i < shape.placeholders; ++i) {
        const std::size_t at = std::min<std::size_t>(items.size(), 3 + 40 * i);
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), kPlaceholderItem);
    }
    // The unknown key is inserted after the placeholders, at index 20. That pushes the default
    // second placeholder from 43 to 44.
    if (shape.unknownKey) {
        items.insert(
            items.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(items.size(), 20)),
            kUnknownItem);
    }
    // The list is capped at 170 positions, which matches the 170-entry LED index and the 510
    // layout bytes used out of 512. The cap can drop trailing keys or placeholders.
    if (items.size() > 170) {
        items.resize(170);
    }
    return items;
}

// The block's byte 0 is left untouched. For slot 0 it is settings byte 0, the active-slot byte.
void FillBlock(std::uint8_t* b, int slot) {
    b[1] = static_cast<std::uint8_t>(slot + 1);  // mode code
    b[2] = 4;                                    // brightness
    b[3] = 1;                                    // speed, inverted
    b[4] = 0;
    b[5] = 0;
    b[6] = 255;
    // Slot 3, for example, gets 60 here, giving the colour (255, 60, 0).
    b[7] = static_cast<std::uint8_t>(20 * slot);
    b[8] = 0;
    b[16] = 0x5A;  // reserved: the keyboard keeps something there
    b[22] = 3;     // polling rate
    b[26] = 7;
    b[27] = 9;
}

}  // namespace

SimKeyboardModelMap KeyboardModelMap(const SimKeyboardModelLayout& shape) {
    SimKeyboardModelMap map;
    const std::vector<int> items = PositionItems(shape);
    map.positions = static_cast<int>(items.size());
    // Keys that have no position keep -1, as do positions that hold a placeholder or the unknown
    // key.
    map.positionOfKey.assign(KeyboardDefaultKeyCount, -1);
    map.keyAtPosition.assign(items.size(), -1);
    map.ledAt.resize(items.size());
    for (std::size_t p = 0; p < items.size(); ++p) {
        if (items[p] >= 0) {
            map.positionOfKey[items[p]] = static_cast<int>(p);
            map.keyAtPosition[p] = items[p];
        }
        // The model's own LED chain, else the LEDs run the other way round the matrix.
        map.ledAt[p] = shape.leds.size() == items.size()
                           ? shape.leds[p]
                           : static_cast<std::uint8_t>(items.size() - 1 - p);
    }
    return map;
}

SimCommandMemory KeyboardModelMemory(const SimKeyboardModelLayout& shape) {
    const std::vector<int> items = PositionItems(shape);
    const SimKeyboardModelMap map = KeyboardModelMap(shape);
    // Start from the plain keyboard for the parts the model does not change (colours, frame).
    SimCommandMemory m = SimCommandMemory::Keyboard(map.positions);
    // The macro size comes from info byte 6, clamped to 0..255, so 64 units give 8192 macro bytes.
    m.info[6] = static_cast<std::uint8_t>(std::clamp(shape.macroUnits, 0, 255));
    m.macros.assign(static_cast<std::size_t>(m.info[6]) * 128, 0);
    m.layout.assign(512, 0);
    // Entries past the last position stay 0xFF. The three-byte layout entries past the last
    // position stay zero.
    m.ledIndex.assign(170, 0xFF);
    for (std::size_t p = 0; p < items.size(); ++p) {
        std::uint8_t* e = m.layout.data() + p * 3;
        if (items[p] >= 0) {
            const KeyCodeRecord& row = KeyboardDefaultKeyTable[items[p]];
            e[0] = row.Kind;
            e[1] = row.Value1;
            e[2] = row.Value2;
        } else if (items[p] == kPlaceholderItem) {
            e[0] = 0x20;
        } else {
            std::copy_n(kUnknownCode, 3, e);
        }
        m.ledIndex[p] = map.ledAt[p];
    }
    // Factory assignments: every key does what its layout entry says.
    m.keys = m.layout;
    m.settings.assign(4096, 0);
    // slots is clamped to between 1 and 16 blocks, which fits 16 * 31 = 496 bytes into the
    // 4096-byte settings area.
    for (int slot = 0; slot < std::clamp(shape.slots, 1, 16); ++slot) {
        FillBlock(m.settings.data() + slot * kSimConfigBlockSize, slot);
    }
    m.settings[0] = 0;  // active slot
    return m;
}

// The wired device and the receiver share a single memory, so a change made through either one is
// seen by both.
SimCommandPair MakeSimModelKeyboard(const SimKeyboardModelLayout& shape) {
    SimCommandPair pair;
    pair.device = std::make_shared<SimCommandDevice>(KeyboardModelMemory(shape));
    pair.wired = std::make_shared<SimCommandHidDevice>(KeyboardSpec(), pair.device);
    SimCommandHidDevice::Connect(pair.wired);
    pair.receiver = std::make_shared<SimCommandHidDevice>(
        ReceiverSpec(), std::make_shared<SimCommandReceiver>(pair.device, true));
    SimCommandHidDevice::Connect(pair.receiver);
    return pair;
}

bool SendKeyboardNotify(const SimCommandPair& kb, bool viaReceiver, std::uint16_t code) {
    const auto& via = viaReceiver ? kb.receiver : kb.wired;
    // Returns false without sending when the chosen device is absent, or when the receiver is used
    // while not linked.
    if (!via || (viaReceiver && !kb.Receiver().Linked())) {
        return false;
    }
    // The code goes out low byte first. For example, 0x0401 becomes the report {kNotifyReportId,
    // 0x01, 0x04}.
    return via->PushInput(via->CommandInterface(),
                          {kNotifyReportId, static_cast<std::uint8_t>(code & 0xFF),
                           static_cast<std::uint8_t>(code >> 8)});
}

bool PressKeyboardKey(const SimCommandPair& kb, bool viaReceiver, int led, bool down) {
    // Only the low byte of led is used. For example, LED 0x12 going down sends 0x0512, and coming
    // up sends 0x0612.
    return SendKeyboardNotify(kb, viaReceiver,
                              static_cast<std::uint16_t>((down ? 0x0500 : 0x0600) | (led & 0xFF)));
}

bool ChangeSettingsOnKeyboard(const SimCommandPair& kb, bool viaReceiver,
                              const std::function<void(SimCommandMemory&)>& edit) {
    // The memory holds the change before the notification goes out, so a host that reads it back
    // on the report sees the new values.
    kb.device->EditMemory(edit);
    return SendKeyboardNotify(kb, viaReceiver, 0x0401);
}

bool FactoryResetKeyboard(const SimCommandPair& kb, bool viaReceiver,
                          const SimKeyboardModelLayout& shape) {
    const SimCommandMemory factory = KeyboardModelMemory(shape);
    // Layout and LED index are left as they are. Only settings, key assignments, macros and the
    // light flag are reset.
    kb.device->EditMemory([&](SimCommandMemory& m) {
        m.settings = factory.settings;
        m.keys = factory.keys;
        m.macros = factory.macros;
        m.lightEnabled = 1;
    });
    return SendKeyboardNotify(kb, viaReceiver, 0x0402);
}

bool SwitchKeyboardSlot(const SimCommandPair& kb, bool viaReceiver, int slot, SimSlotNotify form) {
    // Slot is masked to 0..15, so slot 18 becomes 2. With slot 3, Low10 gives 0x1003, Low11 gives
    // 0x1103, and High80 gives 0x8300.
    slot &= 0x0F;
    kb.device->EditMemory(
        [&](SimCommandMemory& m) { m.settings[0] = static_cast<std::uint8_t>(slot); });
    std::uint16_t code = 0;
    switch (form) {
        case SimSlotNotify::Low10:
            code = static_cast<std::uint16_t>(0x1000 | slot);
            break;
        case SimSlotNotify::Low11:
            code = static_cast<std::uint16_t>(0x1100 | slot);
            break;
        case SimSlotNotify::High80:
            code = static_cast<std::uint16_t>((0x80 | slot) << 8);
            break;
    }
    return SendKeyboardNotify(kb, viaReceiver, code);
}

bool SetKeyboardLight(const SimCommandPair& kb, bool viaReceiver, bool on) {
    kb.device->EditMemory([&](SimCommandMemory& m) { m.lightEnabled = on ? 1 : 0; });
    return SendKeyboardNotify(kb, viaReceiver, on ? 0x0801 : 0x0800);
}

bool PickKeyboardPresetColour(const SimCommandPair& kb, bool viaReceiver, int n) {
    // Out-of-range n returns false without sending anything or touching memory. n = 16 sends
    // 0x0310.
    if (n < 0 || n > 0x10) {
        return false;
    }
    return SendKeyboardNotify(kb, viaReceiver, static_cast<std::uint16_t>(0x0300 + n));
}

}  // namespace sim
