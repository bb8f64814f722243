// The macro block against the simulated model keyboard: the block built from the macro files and
// its capacity check, failures reported, and the keyboard's read-back that finds or adds the
// user's macros, skips what a damaged block cannot give and resets those keys.
#include <gtest/gtest.h>

#include <vector>

#include "devices/KeyWire.h"
#include "platform/core/FileIo.h"
#include "platform/core/SaveRefusals.h"
#include "tests/devices/KeyboardRig.h"
#include "tests/support/ChannelClock.h"
#include "tests/support/PlantedLink.h"

namespace {

using devices::BuildMacroBlock;
using devices::CKeyWire;
using devices::KeyWireModel;
using devices::MacroEvents;
using rig::Events;
using rig::KeyboardRig;
using Ops = std::vector<int>;

sim::SimKeyboardModelLayout Capacity(int units) {
    sim::SimKeyboardModelLayout shape;
    shape.macroUnits = units;
    return shape;
}

TEST(MacroWire, CapacityDecidesWhatIsSent) {
    struct Case {
        const char* name;
        std::vector<int> events;  // per used macro
        int result;
    };
    // Capacity 512: 16 + 6 n + 4 events.
    const Case cases[] = {
        {"520 bytes", {100, 23}, 3},
        {"514 bytes", {123}, 1},
        {"exactly 512 bytes", {100, 21}, 0},
        {"one macro without events", {0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardRig r(Capacity(4));
        std::vector<std::string> names;
        std::vector<MacroEvents> files;
        std::vector<int> used;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            names.push_back("m" + std::to_string(i));
            files.push_back(Events(c.events[i], static_cast<int>(4 + i)));
            used.push_back(static_cast<int>(c.events.size() - 1 - i));  // the list's own order
        }
        r.WriteMacros(names, files);
        CKeyWire wire(KeyWireModel::Keyboard());
        EXPECT_EQ(wire.WriteMacros(r.ch, used, r.folder), c.result);
        const auto mem = r.Mem();
        if (c.result > 0) {
            EXPECT_EQ(r.Opcodes(), (Ops{0x03}));
            EXPECT_TRUE(std::all_of(mem.macros.begin(), mem.macros.end(),
                                    [](std::uint8_t b) { return b == 0; }));
            continue;
        }
        EXPECT_EQ(r.Opcodes(), (Ops{0x03, 0x01, 0x15, 0x02}));
        std::vector<MacroEvents> inOrder;
        for (int i : used) {
            inOrder.push_back(files[i]);
        }
        const auto block = BuildMacroBlock(inOrder);
        ASSERT_LE(block.size(), mem.macros.size());
        EXPECT_TRUE(std::equal(block.begin(), block.end(), mem.macros.begin()));
        // The header as the keyboard reads it, reserved bytes zero.
        EXPECT_EQ(mem.macros[0], 0xAA);
        EXPECT_EQ(mem.macros[1], 0x55);
        EXPECT_EQ(mem.macros[2] | (mem.macros[3] << 8), static_cast<int>(block.size()));
        EXPECT_EQ(mem.macros[4], static_cast<int>(c.events.size()));
        for (int b = 6; b < 16; ++b) {
            EXPECT_EQ(mem.macros[b], 0) << b;
        }
        const int first = 16 + 2 * static_cast<int>(used.size());
        EXPECT_EQ(mem.macros[16] | (mem.macros[17] << 8), first);
        EXPECT_EQ(mem.macros[first + 2], 0);
        EXPECT_EQ(mem.macros[first + 3], 0);
    }
}

TEST(MacroWire, NothingToSendAndFailuresAreToldApart) {
    struct Case {
        const char* name;
        std::function<void(KeyboardRig&)> arrange;
        std::vector<int> used;
        int result;
        Ops ops;
    };
    const Case cases[] = {
        {"no used macro", [](KeyboardRig&) {}, {}, 0, {0x03}},
        {"no macro.config",
         [](KeyboardRig& r) { std::filesystem::remove(r.folder / "macro.config"); },
         {0},
         0,
         {0x03}},
        {"used macro past the list: no events",
         [](KeyboardRig&) {},
         {7},
         0,
         {0x03, 0x01, 0x15, 0x02}},
        {"write refused",
         [](KeyboardRig& r) {
             r.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x15);
         },
         {0},
         -1,
         {0x03, 0x01, 0x15, 0x02}},
        {"begin unanswered",
         [](KeyboardRig& r) {
             r.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x01);
         },
         {0},
         -1,
         {0x03, 0x01}},
        {"end refused",
         [](KeyboardRig& r) {
             r.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x02);
         },
         {0},
         -1,
         {0x03, 0x01, 0x15, 0x02}},
        {"closed channel", [](KeyboardRig& r) { r.ch.m_bOpened = 0; }, {0}, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardRig r;
        r.WriteMacros({"a"}, {Events(5)});
        c.arrange(r);
        CKeyWire wire(KeyWireModel::Keyboard());
        wire.Info().bytes[6] = 64;  // what a layout read left
        EXPECT_EQ(wire.WriteMacros(r.ch, c.used, r.folder), c.result);
        EXPECT_EQ(r.Opcodes(), c.ops);
    }
}

// A macro edited between two sends goes out as edited, even with the same size within the same
// clock tick.
TEST(MacroWire, AnEditedMacroFileIsReadAgain) {
    KeyboardRig r;
    r.WriteMacros({"a", "b"}, {Events(5, 4), Events(2, 9)});
    CKeyWire wire(KeyWireModel::Keyboard());
    ASSERT_EQ(wire.WriteMacros(r.ch, {1, 0}, r.folder), 0);
    EXPECT_EQ(devices::ParseMacroBlock(r.Mem().macros.data(), 16 + 12 + 28)[1], Events(5, 4));
    r.WriteMacros({"a", "b"}, {Events(5, 5), Events(2, 9)});
    ASSERT_EQ(wire.WriteMacros(r.ch, {1, 0}, r.folder), 0);
    EXPECT_EQ(devices::ParseMacroBlock(r.Mem().macros.data(), 16 + 12 + 28)[1], Events(5, 5));
    std::filesystem::remove(r.folder / "g0.mac");
    ASSERT_EQ(wire.WriteMacros(r.ch, {1, 0}, r.folder), 0);
    EXPECT_EQ(devices::ParseMacroBlock(r.Mem().macros.data(), 16 + 12 + 8)[1], MacroEvents{})
        << "a removed file has no events";
}

// A record is taken when it lies inside the block to its last byte, and not when it passes it
// by one.
TEST(MacroBlock, RecordsAreTakenOnlyInsideTheBlock) {
    const auto block = BuildMacroBlock({Events(2), Events(3)});
    ASSERT_EQ(block.size(), 16u + 12u + 4u * 5u);
    auto whole = devices::ParseMacroBlock(block.data(), block.size());
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0], Events(2));
    EXPECT_EQ(whole[1], Events(3));
    // One byte short: the last record passes the block; the first stays.
    auto cut = devices::ParseMacroBlock(block.data(), block.size() - 1);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_TRUE(cut[0]);
    EXPECT_FALSE(cut[1]);
    // Too short for the offsets: refused whole.
    EXPECT_TRUE(devices::ParseMacroBlock(block.data(), 19).empty());
    EXPECT_FALSE(devices::ParseMacroBlock(block.data(), 20).empty());
    EXPECT_TRUE(BuildMacroBlock({MacroEvents(16380)}).empty()) << "past the 16-bit size";
}

// The keyboard's connect reads its key table; macro keys bring the macro block back.
class ReadBack : public ::testing::Test {
protected:
    ReadBack() : r(Capacity(8)) {
        clock.Drive(r.ch);
        EXPECT_EQ(wire.ReadDeviceLayout(r.ch), 1);
        r.Forget();
        keys.resize(KeyboardDefaultKeyCount);
        for (int k = 0; k < KeyboardDefaultKeyCount; ++k) {
            const KeyCodeRecord& row = KeyboardDefaultKeyTable[k];
            KeyAssignment a{static_cast<WORD>(k), row.Kind, row.Value1, row.Value2};
            keys[k] = {a, a};
        }
    }
    // The device's key at program key k becomes (type, v1, v2).
    void DeviceKey(int k, BYTE type, BYTE v1, BYTE v2 = 0) {
        const int p = r.map.positionOfKey[k];
        ASSERT_GE(p, 0);
        r.Edit([&](sim::SimCommandMemory& m) {
            m.keys[p * 3] = type;
            m.keys[p * 3 + 1] = v1;
            m.keys[p * 3 + 2] = v2;
        });
    }
    void DeviceBlock(std::vector<std::uint8_t> block) {
        r.Edit([&](sim::SimCommandMemory& m) {
            std::fill(m.macros.begin(), m.macros.end(), 0);
            std::copy(block.begin(), block.end(), m.macros.begin());
        });
    }

    void SetMacroKeys() {
        keys[5].Current = {5, 0x70, 2, 1};
        keys[8].Current = {8, 0x71, 0, 3};
        keys[40].Current = {40, 0x70, 2, 0};
    }

    ChannelClock clock;  // the channel's; outlives it
    KeyboardRig r;
    CKeyWire wire{KeyWireModel::Keyboard()};
    std::vector<KeyAssignmentEntry> keys;
};

TEST_F(ReadBack, MacrosAreFoundOrAddedAndKeysNameThem) {
    const MacroEvents e1 = Events(3, 4), e2 = Events(6, 20), e3 = Events(2, 40);
    // Names 1 and 2 are taken; one differing only in case does not block 3.
    r.WriteMacros({"Unnamed Macro_1", "Unnamed Macro_2", "unnamed macro_3"},
                  {e1, e2, Events(1, 90)});
    // Block places: 0 = e2 (exists), 1 = e3, 2 = e3 again, 3 = no events, 4 = damaged.
    auto block = BuildMacroBlock({e2, e3, e3, {}, Events(2, 60)});
    const int damaged = 16 + 2 * 4;
    block[damaged] = static_cast<std::uint8_t>((block.size() - 2) & 0xFF);  // record past the end
    block[damaged + 1] = static_cast<std::uint8_t>((block.size() - 2) >> 8);
    DeviceBlock(block);
    DeviceKey(3, 0x70, 0, 2);
    DeviceKey(7, 0x71, 1, 5);
    DeviceKey(9, 0x70, 2);
    DeviceKey(11, 0x70, 3);
    DeviceKey(12, 0x70, 4);
    DeviceKey(13, 0x70, 7);                 // no such place in the block
    keys[123].Current = {123, 0x70, 1, 0};  // the model has no such key: not read, not renumbered

    int macroResult = 0;
    ASSERT_EQ(wire.ReadKeyAssignments(r.ch, 0, keys, r.folder, &macroResult), 1);
    EXPECT_EQ(macroResult, 1);
    EXPECT_EQ(r.Opcodes(), (Ops{0x08, 0x14, 0x14}));

    const Json::Value config = r.ReadConfig();
    const Json::Value& list = config["MacroInfo"];
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[3]["MacroName"].asString(), "Unnamed Macro_3");
    EXPECT_EQ(list[4]["MacroName"].asString(), "Unnamed Macro_4");
    EXPECT_NE(list[3]["Guid"].asString(), list[4]["Guid"].asString());
    EXPECT_TRUE(std::filesystem::exists(r.folder / (list[3]["Guid"].asString() + ".mac")));
    EXPECT_FALSE(std::filesystem::exists(r.folder / (list[4]["Guid"].asString() + ".mac")))
        << "a macro without events has no file";
    devices::CMacroFiles files(r.folder);
    ASSERT_EQ(files.Load(), devices::CMacroFiles::State::Ok);
    EXPECT_EQ(files.Events(3), e3);

    EXPECT_EQ(keys[3].Current, (KeyAssignment{3, 0x70, 1, 2}));  // the existing macro
    EXPECT_EQ(keys[7].Current, (KeyAssignment{7, 0x71, 3, 5}));
    EXPECT_EQ(keys[9].Current, (KeyAssignment{9, 0x70, 3, 0}));  // the same new macro
    EXPECT_EQ(keys[11].Current, (KeyAssignment{11, 0x70, 4, 0}));
    EXPECT_EQ(keys[12].Current, keys[12].Default);  // its record passes the block
    EXPECT_EQ(keys[13].Current, keys[13].Default);
    EXPECT_EQ(keys[123].Current, (KeyAssignment{123, 0x70, 1, 0}));
    // Every other key is what the device holds: its factory code.
    EXPECT_EQ(keys[0].Current, keys[0].Default);
}

TEST_F(ReadBack, ARefusedBlockAddsNothingAndResetsItsKeys) {
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        int fault;  // opcode refused (0: none)
        int result;
    };
    const Case cases[] = {
        {"wrong magic", [](auto& b) { b[0] = 0x55; }, 0, -1},
        {"no macros", [](auto& b) { b[4] = 0; }, 0, 0},
        {"size of a header only",
         [](auto& b) {
             b[2] = 16;
             b[3] = 0;
         },
         0, 0},
        {"larger than the memory",
         [](auto& b) {
             b[2] = 0x01;
             b[3] = 0x04;
         },
         0, 0},
        {"offsets past the size",
         [](auto& b) {
             b[4] = 0xFF;
             b[5] = 0x7F;
         },
         0, 0},
        {"read refused", [](auto&) {}, 0x14, -1},
    };
    r.WriteMacros({"a"}, {Events(2)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto block = BuildMacroBlock({Events(3, 30)});
        c.damage(block);
        DeviceBlock(block);
        DeviceKey(3, 0x70, 0, 1);
        if (c.fault) {
            r.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, c.fault);
        }
        auto read = keys;
        int macroResult = 9;
        ASSERT_EQ(wire.ReadKeyAssignments(r.ch, 0, read, r.folder, &macroResult), 1);
        EXPECT_EQ(macroResult, c.result);
        EXPECT_EQ(read[3].Current, read[3].Default);
        EXPECT_EQ(r.ReadConfig()["MacroInfo"].size(), 1u);
        r.Forget();
    }
}

// A "macro.config" that cannot be parsed may be the user's only list of names: it is kept aside
// before the read-back writes a new one.
TEST_F(ReadBack, AnUnreadableListIsKeptAsideBeforeANewOne) {
    const std::string damaged = "{\"MacroInfo\": [{\"MacroName\": \"mine\", \"Guid\": ";
    ASSERT_TRUE(core::WriteFileAtomic(r.folder / "macro.config", damaged));
    DeviceBlock(BuildMacroBlock({Events(2)}));
    DeviceKey(3, 0x70, 0, 0);
    ASSERT_EQ(wire.ReadKeyAssignments(r.ch, 0, keys, r.folder), 1);
    std::string kept;
    ASSERT_TRUE(core::ReadWholeFile(r.folder / "macro.config.bad", kept));
    EXPECT_EQ(kept, damaged);
    EXPECT_EQ(r.ReadConfig()["MacroInfo"].size(), 1u);
    EXPECT_EQ(keys[3].Current, (KeyAssignment{3, 0x70, 0, 0}));
    // With the old list out of reach (a folder in place of the copy), nothing is overwritten.
    ASSERT_TRUE(core::WriteFileAtomic(r.folder / "macro.config", damaged));
    std::filesystem::remove(r.folder / "macro.config.bad");
    std::filesystem::create_directory(r.folder / "macro.config.bad");
    DeviceBlock(BuildMacroBlock({Events(3)}));
    auto again = keys;
    core::TakeUntoldSaveRefusals();
    ASSERT_EQ(wire.ReadKeyAssignments(r.ch, 0, again, r.folder), 1);
    std::string still;
    ASSERT_TRUE(core::ReadWholeFile(r.folder / "macro.config", still));
    EXPECT_EQ(still, damaged);
    EXPECT_EQ(again[3].Current, again[3].Default) << "its macro could not be kept";
    // The list not saved is one for the user to be told of; the read-back keeps nothing of it.
    EXPECT_EQ(
        core::TakeUntoldSaveRefusals(),
        (std::vector<core::RefusedSave>{{(r.folder / "macro.config").lexically_normal(), false}}));
}

// A list that is a link and cannot be read through it is set aside as the link itself; the
// read-back's list is a file of its own.
TEST_F(ReadBack, AnUnreadableListThatIsALinkIsSetAsideItself) {
    int n = 0;
    for (const testenv::LinkKind& kind : testenv::kLinkKinds) {
        SCOPED_TRACE(kind.name);
        std::filesystem::remove_all(r.folder);
        std::filesystem::create_directories(r.folder);
        testenv::PlantedLink link(r.folder / "macro.config", kind.target,
                                  r.folder.parent_path() / ("elsewhere" + std::to_string(++n)));
        DeviceBlock(BuildMacroBlock({Events(2)}));
        DeviceKey(3, 0x70, 0, 0);
        auto read = keys;
        ASSERT_EQ(wire.ReadKeyAssignments(r.ch, 0, read, r.folder), 1);
        EXPECT_EQ(read[3].Current, (KeyAssignment{3, 0x70, 0, 0}));
        EXPECT_EQ(r.ReadConfig()["MacroInfo"].size(), 1u);
        link.ExpectOwnFileAt();
        link.ExpectKeptAsideUnfollowed(r.folder);
        r.Forget();
    }
}

TEST_F(ReadBack, FailedOrImpossibleTableReadsLeaveTheKeys) {
    DeviceKey(3, 0x40, 1, 0);
    auto read = keys;
    r.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x08);
    EXPECT_EQ(wire.ReadKeyAssignments(r.ch, 0, read, r.folder), cmd::kResultStatusError);
    EXPECT_EQ(read, keys);
    r.ch.m_bOpened = 0;
    EXPECT_EQ(wire.ReadKeyAssignments(r.ch, 0, read, r.folder), 0);
    r.ch.m_bOpened = 1;
    CKeyWire fresh(KeyWireModel::Keyboard());
    r.Forget();
    EXPECT_EQ(fresh.ReadKeyAssignments(r.ch, 0, read, r.folder), 0);
    EXPECT_TRUE(r.Opcodes().empty()) << "no table before a layout read";
    EXPECT_EQ(read, keys);
    ASSERT_EQ(wire.ReadKeyAssignments(r.ch, 0, read, r.folder), 1);
    EXPECT_EQ(read[3].Current, (KeyAssignment{3, 0x40, 1, 0}));
    EXPECT_EQ(r.Opcodes(), (Ops{0x08})) << "no macro key, no block read";
}

// A block read the keyboard leaves unanswered (the header's or the block's) says nothing of the
// block, unlike a refusal: the key read fails with it and every key, the macro keys too, stays as
// it was, and the macro list is not touched.
TEST_F(ReadBack, AnUnansweredBlockReadLeavesTheKeysAsTheyWere) {
    r.WriteMacros({"a"}, {Events(2)});
    DeviceBlock(BuildMacroBlock({Events(3, 30)}));
    DeviceKey(3, 0x70, 0, 1);
    CHidCommandChannel::Timeouts quick;
    quick.wired = 100;
    r.ch.SetTimeouts(quick);
    std::string list;
    ASSERT_TRUE(core::ReadWholeFile(r.folder / "macro.config", list));
    for (const int skip : {0, 1}) {
        SCOPED_TRACE(skip == 0 ? "header" : "block");
        sim::SimCommandPort::FaultSpec lost;
        lost.fault = sim::SimCommandFault::NoReply;
        lost.opcode = 0x14;
        lost.skip = skip;
        r.kb.device->InjectFault(lost);
        auto read = keys;
        int macroResult = 9;
        EXPECT_EQ(wire.ReadKeyAssignments(r.ch, 0, read, r.folder, &macroResult),
                  cmd::kResultNoReply);
        EXPECT_EQ(macroResult, -1);
        EXPECT_EQ(read, keys);
        std::string after;
        ASSERT_TRUE(core::ReadWholeFile(r.folder / "macro.config", after));
        EXPECT_EQ(after, list);
        r.Forget();
        r.kb.device->ClearFaults();
        // The unanswered read is owed until its window passes; until then the same read again
        // would wait for it (the keyboard may answer out of order) and go unsent.
        clock.Advance(r.ch.LateReplyWindow());
    }
    // Answered, the block's macro joins the list and the key names it.
    ASSERT_EQ(wire.ReadKeyAssignments(r.ch, 0, keys, r.folder), 1);
    EXPECT_EQ(keys[3].Current, (KeyAssignment{3, 0x70, 1, 1}));
    EXPECT_EQ(r.ReadConfig()["MacroInfo"].size(), 2u);
}

// A block written and read back gives the same macros, numbered as the user's.
TEST_F(ReadBack, WrittenBlockReadsBackAsTheSameMacros) {
    r.WriteMacros({"a", "b", "c"}, {Events(4, 10), Events(9, 30), Events(1, 50)});
    SetMacroKeys();
    ASSERT_EQ(wire.WriteMacros(r.ch, wire.UsedMacros(keys, r.folder), r.folder), 0);
    ASSERT_EQ(wire.WriteKeyAssignments(r.ch, 0, keys, r.folder), 1);
    auto read = keys;
    for (auto& e : read) {
        e.Current = e.Default;
    }
    ASSERT_EQ(wire.ReadKeyAssignments(r.ch, 0, read, r.folder), 1);
    EXPECT_EQ(read, keys);
    EXPECT_EQ(r.ReadConfig()["MacroInfo"].size(), 3u) << "every macro was found again";
}

}  // namespace
