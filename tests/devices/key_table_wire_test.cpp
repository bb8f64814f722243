// The key tables of the keyboard and the mouse against the simulated model keyboard: the maps
// from its layout, the table writer with its macro renumbering, its refusals and failures, the
// mouse's link gate, and the keyboard's table read with the macro block read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "devices/KeyWire.h"
#include "tests/devices/KeyboardRig.h"

namespace {

using devices::CKeyWire;
using devices::KeyWireModel;
using rig::FactoryKeys;
using rig::KeyboardRig;
using Ops = std::vector<int>;

// Builds a fresh keyboard key list from the default table on each call, so a test that edits its
// copy never affects another test's.
std::vector<KeyAssignmentEntry> KeyboardKeys() {
    return FactoryKeys(KeyboardDefaultKeyTable, KeyboardDefaultKeyCount);
}

// Puts key k on a macro: the Type (0x70 unless given), the macro's number in Value1 and v2 in
// Value2. k indexes the vector unchecked, so it must lie below the list's size.
void SetMacro(std::vector<KeyAssignmentEntry>& keys, int k, int macro, BYTE type = 0x70,
              BYTE v2 = 1) {
    keys[k].Current.Type = type;
    keys[k].Current.Value1 = static_cast<BYTE>(macro);
    keys[k].Current.Value2 = v2;
}

// Table entries are packed three bytes per position, so position 4 starts at byte 12.
std::vector<BYTE> Entry(const std::vector<std::uint8_t>& table, int position) {
    return {table[position * 3], table[position * 3 + 1], table[position * 3 + 2]};
}

// Finds the first position that no key maps to and whose layout entry is {0x20, 0, 0}. The
// placeholder rows of the default table are expected to land there. Returns -1 when there is none,
// which one caller asserts against.
int FirstPlaceholder(const KeyboardRig& r) {
    const auto mem = r.Mem();
    for (int p = 0; p < r.map.positions; ++p) {
        if (r.map.keyAtPosition[p] < 0 && Entry(mem.layout, p) == std::vector<BYTE>{0x20, 0, 0}) {
            return p;
        }
    }
    return -1;
}

TEST(KeyTableWire, LayoutReadMapsEveryKeyToTheModelsPosition) {
    KeyboardRig r;
    CKeyWire wire(KeyWireModel::Keyboard());
    ASSERT_EQ(wire.ReadDeviceLayout(r.ch), 1);
    // The layout read sends begin, information, layout, LED index and close in that order. It
    // leaves no transaction open and sizes the channel's table at three bytes per position.
    EXPECT_EQ(r.Opcodes(), (Ops{0x01, 0x03, 0x07, 0x1B, 0x02}));
    EXPECT_EQ(r.ch.TableSize(), r.map.positions * 3);
    EXPECT_EQ(r.Mem().openTransactions, 0);
    const int placeholder = FirstPlaceholder(r);
    ASSERT_GE(placeholder, 0);
    for (int k = 0; k < KeyboardDefaultKeyCount; ++k) {
        SCOPED_TRACE(k);
        // Every placeholder row of the default table maps to the first placeholder position. Any
        // other key takes the model's position, and a key without one answers 0xFF for both its
        // key and its LED position.
        const int expect =
            IsPlaceholderKeyRow(KeyboardDefaultKeyTable[k]) ? placeholder : r.map.positionOfKey[k];
        EXPECT_EQ(wire.KeyPosition(k), expect < 0 ? 0xFF : expect);
        EXPECT_EQ(wire.LedPosition(k), expect < 0 ? 0xFF : r.map.ledAt[expect]);
    }
    // The model lacks these keys: no position, so they are neither written nor read.
    for (int k : {17, 103, 123, 124}) {
        EXPECT_EQ(wire.KeyPosition(k), 0xFF);
    }
    // Out-of-range indices are answered rather than refused: -1 and 170 both give 0xFF.
    EXPECT_EQ(wire.KeyPosition(-1), 0xFF);
    EXPECT_EQ(wire.KeyPosition(170), 0xFF);
}

TEST(KeyTableWire, LayoutReadClosesItsSequenceOnEveryWayOut) {
    struct Case {
        const char* name;
        std::function<void(KeyboardRig&)> arrange;
        int result;
        Ops ops;
    };
    // Once the begin succeeds, every failure is still followed by close (0x02); after a refused
    // begin nothing follows. Information byte 5 at 171 is turned down after the information read
    // with 0, not a status error.
    const Case cases[] = {
        {"closed channel", [](KeyboardRig& r) { r.ch.m_bOpened = 0; }, 0, {}},
        {"begin refused",
         [](KeyboardRig& r) {
             r.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x01);
         },
         cmd::kResultStatusError,
         {0x01}},
        {"information unanswered",
         [](KeyboardRig& r) {
             r.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x03);
         },
         cmd::kResultStatusError,
         {0x01, 0x03, 0x02}},
        {"more than 170 positions",
         [](KeyboardRig& r) { r.Edit([](sim::SimCommandMemory& m) { m.info[5] = 171; }); },
         0,
         {0x01, 0x03, 0x02}},
        {"layout refused",
         [](KeyboardRig& r) {
             r.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x07);
         },
         cmd::kResultStatusError,
         {0x01, 0x03, 0x07, 0x02}},
        {"LED index refused",
         [](KeyboardRig& r) {
             r.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x1B);
         },
         cmd::kResultStatusError,
         {0x01, 0x03, 0x07, 0x1B, 0x02}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardRig r;
        CKeyWire wire(KeyWireModel::Keyboard());
        // A layout read earlier does not outlive a failed one.
        ASSERT_EQ(wire.ReadDeviceLayout(r.ch), 1);
        // From here the recorded opcodes are expected to hold only the second read's commands.
        r.Forget();
        c.arrange(r);
        EXPECT_EQ(wire.ReadDeviceLayout(r.ch), c.result);
        EXPECT_EQ(r.Opcodes(), c.ops);
        EXPECT_EQ(r.Mem().openTransactions, 0);
        EXPECT_FALSE(wire.HasLayout());
        EXPECT_EQ(wire.KeyPosition(0), 0xFF);
        // The channel is reopened so that the closed-channel case's refusal below comes from the
        // missing layout, not from the channel.
        r.ch.m_bOpened = 1;
        EXPECT_EQ(wire.WriteKeyAssignments(r.ch, 0, KeyboardKeys(), r.folder), 0);
        EXPECT_TRUE(r.Opcodes().empty()) << "no key table before a layout read";
    }
}

// UsedMacros lists the macros named by keys that have a position and whose macro exists, in key
// order without repeats. The writer sends each such key with its macro's place in that list
// instead of its number.
TEST(KeyTableWire, MacroKeysAreRenumberedToPlacesOfTheUsedList) {
    KeyboardRig r;
    // Six macro files, numbered 0 to 5, so macro 6 names none.
    r.WriteMacros({"m0", "m1", "m2", "m3", "m4", "m5"}, {});
    CKeyWire wire(KeyWireModel::Keyboard());
    ASSERT_EQ(wire.ReadDeviceLayout(r.ch), 1);
    auto keys = KeyboardKeys();
    SetMacro(keys, 3, 5);
    SetMacro(keys, 7, 2, 0x71, 9);
    SetMacro(keys, 9, 5);
    SetMacro(keys, 11, 6);   // no such macro: written as the key's default
    SetMacro(keys, 123, 4);  // no position on this model: neither used nor written
    const auto before = keys;
    EXPECT_EQ(wire.UsedMacros(keys, r.folder), (std::vector<int>{5, 2}));

    // Whatever the keyboard held before, positions no key reaches get the layout's bytes.
    r.Edit([](sim::SimCommandMemory& m) { std::fill(m.keys.begin(), m.keys.end(), 0xEE); });
    r.Forget();
    ASSERT_EQ(wire.WriteKeyAssignments(r.ch, 0, keys, r.folder), 1);
    // The table write starts with an information read, then begin, key table and close.
    EXPECT_EQ(r.Opcodes(), (Ops{0x03, 0x01, 0x09, 0x02}));
    EXPECT_EQ(keys, before) << "only the copy on the wire is renumbered";
    const auto mem = r.Mem();
    auto at = [&](int k) { return Entry(mem.keys, r.map.positionOfKey[k]); };
    // Keys 3 and 9 name macro 5, first in the list, so both go out as 0. Key 7 names macro 2,
    // second, so it goes out as 1 and keeps its own type and Value2.
    EXPECT_EQ(at(3), (std::vector<BYTE>{0x70, 0, 1}));
    EXPECT_EQ(at(7), (std::vector<BYTE>{0x71, 1, 9}));
    EXPECT_EQ(at(9), (std::vector<BYTE>{0x70, 0, 1}));
    EXPECT_EQ(at(11), (std::vector<BYTE>{0x20, 0x00, 0x44}));
    int reached = 0;
    // Positions without a key must carry the layout's bytes, so none of the 0xEE filler set above
    // may survive inside the table.
    for (int p = 0; p < r.map.positions; ++p) {
        const int k = r.map.keyAtPosition[p];
        if (k >= 0) {
            ++reached;
            continue;
        }
        SCOPED_TRACE(p);
        EXPECT_EQ(Entry(mem.keys, p), Entry(mem.layout, p)) << "unreached position";
    }
    EXPECT_GT(r.map.positions - reached, 1);
    // Nothing past the table's size was written.
    EXPECT_EQ(mem.keys[r.map.positions * 3], 0xEE);
}

// Information byte 5 caps how many positions carry the key list. At 200, more than the model has,
// all positions carry it; at 40, exactly 40 do; at 0, none do. Every other position gets its
// layout bytes.
TEST(KeyTableWire, PositionsAreBoundByTheInformationAndTheTableSize) {
    struct Case {
        int keyByte;  // information byte 5 when the table is written
        int written;  // positions that carry the key list
    };
    const Case cases[] = {{200, -1}, {40, 40}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyByte);
        KeyboardRig r;
        CKeyWire wire(KeyWireModel::Keyboard());
        ASSERT_EQ(wire.ReadDeviceLayout(r.ch), 1);
        // A written count of -1 stands for all of the model's positions.
        const int positions = c.written < 0 ? r.map.positions : c.written;
        r.Edit([&](sim::SimCommandMemory& m) {
            m.info[5] = static_cast<std::uint8_t>(c.keyByte);
            std::fill(m.keys.begin(), m.keys.end(), 0xEE);
        });
        auto keys = KeyboardKeys();
        for (auto& e : keys) {
            e.Current = {e.Current.KeyIndex, 0x40, 0x02, 0x00};  // everything sleeps
        }
        ASSERT_EQ(wire.WriteKeyAssignments(r.ch, 0, keys, r.folder), 1);
        EXPECT_EQ(wire.Positions(r.ch), positions);
        const auto mem = r.Mem();
        // The placeholder keys all reach the first placeholder position.
        const int placeholder = FirstPlaceholder(r);
        for (int p = 0; p < r.map.positions; ++p) {
            // A position carries the list when it lies under the cap and either belongs to a key
            // or is the placeholder slot.
            const bool carried = p < positions && (r.map.keyAtPosition[p] >= 0 || p == placeholder);
            const std::vector<BYTE> sleep = {0x40, 0x02, 0x00};
            EXPECT_EQ(Entry(mem.keys, p), carried ? sleep : Entry(mem.layout, p))
                << "position " << p;
        }
        // The whole table size went out, and nothing beyond it.
        EXPECT_EQ(mem.keys[r.map.positions * 3], 0xEE);
    }
}

// Refused information still gives 1, because the keyboard writer goes on with what it knows. A
// refused begin stops before the table. A refused table or close is still followed by close, and
// only a refused close leaves the device's transaction open.
TEST(KeyTableWire, FailedCommandsAreReportedNotSuccess) {
    struct Case {
        int opcode;
        int result;
        Ops ops;
    };
    const Case cases[] = {
        {0x03, 1, {0x03, 0x01, 0x09, 0x02}},  // the keyboard goes on with what it knows
        {0x01, cmd::kResultStatusError, {0x03, 0x01}},
        {0x09, cmd::kResultStatusError, {0x03, 0x01, 0x09, 0x02}},
        {0x02, cmd::kResultStatusError, {0x03, 0x01, 0x09, 0x02}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opcode);
        KeyboardRig r;
        CKeyWire wire(KeyWireModel::Keyboard());
        ASSERT_EQ(wire.ReadDeviceLayout(r.ch), 1);
        r.Forget();
        r.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, c.opcode);
        EXPECT_EQ(wire.WriteKeyAssignments(r.ch, 0, KeyboardKeys(), r.folder), c.result);
        EXPECT_EQ(r.Opcodes(), c.ops);
        EXPECT_EQ(r.Mem().openTransactions, c.opcode == 0x02 ? 1 : 0);
    }
    // A closed channel returns 0 with no command sent, even with a layout already in hand.
    KeyboardRig r;
    CKeyWire wire(KeyWireModel::Keyboard());
    ASSERT_EQ(wire.ReadDeviceLayout(r.ch), 1);
    r.ch.m_bOpened = 0;
    r.Forget();
    EXPECT_EQ(wire.WriteKeyAssignments(r.ch, 0, KeyboardKeys(), r.folder), 0);
    EXPECT_TRUE(r.Opcodes().empty());
}

// The mouse's table on a device whose layout holds only some of the mouse's keys, behind a
// receiver whose link is asked before every command.
class MouseTable : public ::testing::Test {
protected:
    // Writes a seven-position layout: six positions from mouse default rows, the last set by hand,
    // and 0xEE filler in the key memory. The layout is stored in the wire directly, so no layout
    // read happens. The recorded commands and receiver traffic are cleared before each test.
    MouseTable() : r({}, true) {
        // Positions 0..6: right, left, middle, back, resolution cycle, fire key, F13.
        const int keys[] = {1, 0, 2, 4, 7, 10};
        r.Edit([&](sim::SimCommandMemory& m) {
            m.info[5] = 7;
            std::fill(m.layout.begin(), m.layout.end(), 0);
            for (int p = 0; p < 6; ++p) {
                const KeyCodeRecord& row = MouseDefaultKeyTable[keys[p]];
                m.layout[p * 3] = row.Kind;
                m.layout[p * 3 + 1] = row.Value1;
                m.layout[p * 3 + 2] = row.Value2;
            }
            // Position 6 gets {0x20, 0, 0x68}, which the first mouse test expects to find there
            // untouched.
            m.layout[18] = 0x20;
            m.layout[20] = 0x68;
            std::fill(m.keys.begin(), m.keys.end(), 0xEE);
        });
        wire.StoreLayout(Info(), r.Mem().layout.data(), 21);
        EXPECT_EQ(r.ch.SetTableSize(21), 1);
        r.Forget();
        r.kb.receiver->Port().ClearReceived();
    }
    DeviceInfoBlock Info() {
        DeviceInfoBlock info;
        const auto mem = r.Mem();
        std::copy(mem.info.begin(), mem.info.end(), info.bytes);
        return info;
    }
    std::vector<KeyAssignmentEntry> Keys() {
        return FactoryKeys(MouseDefaultKeyTable, MouseDefaultKeyCount);
    }

    KeyboardRig r;
    int queries = 0;
    int denyFrom = 1000;  // the query of this number (0-based) and later answer no
    // The link gate counts every query and also asks the channel's link status, so either denyFrom
    // or the receiver can close it.
    CKeyWire wire{KeyWireModel::Mouse(),
                  [this] { return queries++ < denyFrom && r.ch.QueryLinkStatus(); }};
};

// Key 3 has no position on this model (0xAA), so its macro 2 is neither listed nor written. Key 4
// names macro 1 first, giving the list {1, 2]. Keys 4 and 10, at positions 3 and 5, go out as
// places 0 and 1.
TEST_F(MouseTable, KeysWithoutPositionAreSkippedByListAndWriter) {
    r.WriteMacros({"a", "b", "c"}, {});
    auto keys = Keys();
    SetMacro(keys, 3, 2);  // forward button: no position
    SetMacro(keys, 4, 1);  // back button
    SetMacro(keys, 10, 2);
    EXPECT_EQ(wire.KeyPosition(3), 0xAA);
    EXPECT_EQ(wire.KeyPosition(4), 3);
    EXPECT_EQ(wire.LedPosition(4), 0xFF) << "no LED index table given";
    EXPECT_EQ(wire.UsedMacros(keys, r.folder), (std::vector<int>{1, 2}));
    ASSERT_EQ(wire.WriteKeyAssignments(r.ch, 0, keys, r.folder), 1);
    EXPECT_EQ(r.Opcodes(), (Ops{0x03, 0x01, 0x09, 0x02}));
    EXPECT_EQ(queries, 4) << "the link is asked before each command";
    const auto mem = r.Mem();
    EXPECT_EQ(Entry(mem.keys, 3), (std::vector<BYTE>{0x70, 0, 1}));
    EXPECT_EQ(Entry(mem.keys, 5), (std::vector<BYTE>{0x70, 1, 1}));
    EXPECT_EQ(Entry(mem.keys, 6), (std::vector<BYTE>{0x20, 0x00, 0x68}));
}

// denyFrom 0 stops before anything is sent, and 1 stops after the information read; both return 0.
// From 2 on, the writer returns kResultOffline once the begin has gone out.
TEST_F(MouseTable, TheLinkGateStopsTheSequenceWhereItStands) {
    struct Case {
        int denyFrom;
        int result;
        Ops ops;
    };
    const Case cases[] = {
        {0, 0, {}},
        {1, 0, {0x03}},
        {2, cmd::kResultOffline, {0x03, 0x01}},
        // The sequence the last case left open is ended before the next one begins.
        {3, cmd::kResultOffline, {0x03, 0x02, 0x01, 0x09}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.denyFrom);
        queries = 0;
        denyFrom = c.denyFrom;
        EXPECT_EQ(wire.WriteKeyAssignments(r.ch, 0, Keys(), r.folder), c.result);
        EXPECT_EQ(r.Opcodes(), c.ops);
        // Only the device's open count is cleared; the following case still expects close for the
        // sequence the wire left open.
        r.Edit([](sim::SimCommandMemory& m) { m.openTransactions = 0; });
    }
    // The receiver itself says the mouse is gone: nothing reaches it.
    queries = 0;
    denyFrom = 1000;
    // With the counter out of reach, the receiver's own unlinked state closes the gate, so the
    // write returns 0 with nothing sent.
    r.kb.Receiver().SetLinked(false);
    EXPECT_EQ(wire.WriteKeyAssignments(r.ch, 0, Keys(), r.folder), 0);
    EXPECT_TRUE(r.Opcodes().empty());
}

// The keyboard writer goes on when information is refused, but the mouse writer stops right after
// that read and returns 0.
TEST_F(MouseTable, UnreadableInformationStopsTheMouse) {
    r.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x03);
    EXPECT_EQ(wire.WriteKeyAssignments(r.ch, 0, Keys(), r.folder), 0);
    EXPECT_EQ(r.Opcodes(), (Ops{0x03}));
}

// ValidateMacroKeys puts every key of either macro type whose macro number is at or past the count
// back to its default, and reports whether it changed anything. With count 3, key 0 on macro 2
// stays, while key 1 on macro 3 and key 150 on macro 9 are reset. A second pass then finds nothing
// to change.
TEST(KeyTableWire, ValidateResetsOnlyMacroKeysPastTheList) {
    auto keys = KeyboardKeys();
    SetMacro(keys, 0, 2);
    SetMacro(keys, 1, 3, 0x71);
    SetMacro(keys, 150, 9);  // every entry counts, mapped or not
    auto copy = keys;
    EXPECT_FALSE(CKeyWire::ValidateMacroKeys(copy, -1)) << "an unreadable list resets nothing";
    EXPECT_TRUE(CKeyWire::ValidateMacroKeys(copy, 3));
    EXPECT_EQ(copy[0].Current.Type, 0x70);
    EXPECT_EQ(copy[1].Current, copy[1].Default);
    EXPECT_EQ(copy[150].Current, copy[150].Default);
    EXPECT_FALSE(CKeyWire::ValidateMacroKeys(copy, 3));
}

}  // namespace
