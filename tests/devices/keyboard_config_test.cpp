// The keyboard's configuration block both ways as a table of cases, and its read and write
// against the simulated model keyboard: the slot read, the write to slot 0, closed channels and
// failed commands, the notification codes, and the connect's commands in order.
#include <gtest/gtest.h>

#include <vector>

#include "devices/KeyWire.h"
#include "devices/KeyboardConfig.h"
#include "tests/devices/KeyboardRig.h"

namespace {

using devices::ConfigBlock;
using devices::DecodeConfigBlock;
using devices::DecodedConfig;
using devices::EncodeConfigBlock;
using devices::KeyboardBlockTraits;
using rig::KeyboardRig;
using Ops = std::vector<int>;

// Mode index i travels as code i + 1, except modes 6 and 7, which use the codes 29 and 30.
const std::vector<int> kModeCodes = {1, 2, 3, 4, 5, 6, 29, 30, 9, 10};

// Builds a zeroed block and sets only the listed bytes; a later pair for the same index overwrites
// an earlier one, and indexes are not range-checked.
ConfigBlock Block(std::initializer_list<std::pair<int, BYTE>> bytes) {
    ConfigBlock b{};
    for (const auto& [at, v] : bytes) {
        b[at] = v;
    }
    return b;
}

// Speed travels inverted against the model's maximum K: a byte b up to K decodes as K - b and
// anything past K as 0, so byte 1 with K = 4 gives 3 and byte 4 gives 0. Brightness past 4 decodes
// as 4.
TEST(KeyboardConfigBlock, Decode) {
    LightInfo before{};
    before.SelectItem = 3;
    before.OldLedmode = 7;
    KeyboardSystemSettings systemBefore;
    systemBefore.Repeat = 2;
    systemBefore.RepeatDelay = 300;
    struct Case {
        const char* name;
        ConfigBlock raw;
        int speedMax;
        BYTE mode, brightness, speed;
        bool restart;
    };
    // Each row starts from SelectItem 3, so a kept mode reads back as 3, and only a real change,
    // as in the first row from 3 to 4, restarts the effects.
    const Case cases[] = {
        {"known code", Block({{1, 5}, {2, 2}, {3, 1}}), 4, 4, 2, 3, true},
        {"0xFE keeps the mode", Block({{1, 0xFE}, {2, 4}, {3, 4}}), 4, 3, 4, 0, false},
        {"unknown code keeps the mode", Block({{1, 0x77}}), 4, 3, 0, 4, false},
        {"K = 3", Block({{1, 4}, {3, 0}}), 3, 3, 0, 3, false},
        {"speed byte past K", Block({{1, 4}, {3, 9}}), 4, 3, 0, 0, false},
        {"speed byte past K = 3", Block({{1, 4}, {3, 4}}), 3, 3, 0, 0, false},
        {"brightness past 4", Block({{1, 4}, {2, 200}}), 4, 3, 4, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The slot argument 2 is not checked in this loop; the slot's own handling is traced
        // further down.
        const DecodedConfig d =
            DecodeConfigBlock(c.raw, 2, kModeCodes, c.speedMax, before, systemBefore);
        EXPECT_EQ(d.settings.mode, c.mode);
        EXPECT_EQ(d.light.SelectItem, c.mode);
        EXPECT_EQ(d.light.Light, c.brightness);
        EXPECT_EQ(d.light.Speed, c.speed);
        EXPECT_EQ(d.restartEffects, c.restart);
        // The remaining expectations show that the decode starts from the passed light and system
        // values and overwrites only what the block carries.
        EXPECT_EQ(d.light.OldLedmode, 7) << "fields the block does not carry stay";
        EXPECT_EQ(d.system.Repeat, 2);
        EXPECT_EQ(d.system.RepeatDelay, 300);
    }
    // Mode 19 or 20 restarts the effects even when it did not change.
    before.SelectItem = 19;
    // 0xFE keeps SelectItem 19, yet restartEffects is still set.
    EXPECT_TRUE(DecodeConfigBlock(Block({{1, 0xFE}}), 0, kModeCodes, 4, before, {}).restartEffects);

    // Every other byte lands where it belongs; byte 19 sets both W flags; byte 16 is cleared.
    ConfigBlock raw{};
    // Filling byte i with i lets each decoded field name the byte it came from, so Red = 6 means
    // byte 6.
    for (int i = 0; i < devices::kConfigBlockSize; ++i) {
        raw[i] = static_cast<BYTE>(i);
    }
    // Byte 19 is overwritten with 1 so that the W flag and KeyWToLeft can be checked as flags
    // rather than as the value 19.
    raw[19] = 1;
    before.SelectItem = 0;
    const DecodedConfig d = DecodeConfigBlock(raw, 5, kModeCodes, 4, before, systemBefore);
    EXPECT_EQ(d.slot, 5);
    // The stored copy carries the slot number in byte 0 instead of the raw byte, and in byte 1 the
    // translated mode instead of the code.
    EXPECT_EQ(d.copy[0], 5);
    EXPECT_EQ(d.copy[1], 0) << "code 1 is mode 0";
    EXPECT_EQ(d.copy[16], 0);
    EXPECT_EQ(d.copy[17], 17);
    EXPECT_EQ(d.light.Fx, 4);
    EXPECT_EQ(d.light.MultiColor, 5);
    EXPECT_EQ((std::vector<int>{d.light.Red, d.light.Green, d.light.Blue}),
              (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(d.light.ZZCCLedMode, 18);
    EXPECT_EQ(d.light.CustomGroup, 25);
    EXPECT_EQ(d.light.Ret3, 26);
    EXPECT_EQ(d.light.Ret4, 27);
    EXPECT_EQ(d.light.Key1ToF1, 28);
    EXPECT_EQ(d.system.WFlag, 1);
    EXPECT_EQ(d.dual.KeyWToLeft, 1);
    EXPECT_EQ(d.system.Key6Flag, 20);
    EXPECT_EQ(d.system.WinFlag, 21);
    EXPECT_EQ(d.system.PollingRate, 22);
    EXPECT_EQ(d.dual.Key1ToF1, 28);
    EXPECT_EQ(d.dual.AltRToLeft, 29);
    EXPECT_EQ(d.dual.KeyYToPrint, 30);
    // The four flag bytes together give 15 and byte 29 alone gives 8, so the picture number is a
    // bit mask in which byte 29 is the 8 bit. Byte 1 gives the block a valid mode code.
    const ConfigBlock flags = Block({{1, 1}, {28, 1}, {30, 1}, {19, 1}, {29, 1}});
    EXPECT_EQ(DecodeConfigBlock(flags, 0, kModeCodes, 4, {}, {}).dualFunctionPicture, 15);
    EXPECT_EQ(DecodeConfigBlock(Block({{29, 1}}), 0, kModeCodes, 4, {}, {}).dualFunctionPicture, 8);
}

// Encode reverses the decode: the mode index becomes its table code, speed s becomes K - s, or 0
// when s is past K, and brightness is capped at 4. For example, mode 4, speed 1 and K = 4 give
// code 5 and byte 3.
TEST(KeyboardConfigBlock, Encode) {
    struct Case {
        const char* name;
        BYTE mode, brightness, speed;
        std::vector<int> codes;
        int speedMax;
        BYTE b1, b2, b3;
    };
    // Codes 29 and 30 go out as 0xFE rather than as themselves. A mode past the table falls back
    // to mode 0's code 1, and an empty table writes 0.
    const Case cases[] = {
        {"mode to code", 4, 2, 1, kModeCodes, 4, 5, 2, 3},
        {"code 29 as 0xFE", 6, 0, 0, kModeCodes, 4, 0xFE, 0, 4},
        {"code 30 as 0xFE", 7, 0, 0, kModeCodes, 4, 0xFE, 0, 4},
        {"mode past the table: mode 0's code", 40, 0, 0, kModeCodes, 4, 1, 0, 4},
        {"empty table", 3, 0, 0, {}, 4, 0, 0, 4},
        {"speed 0 with K = 3", 0, 0, 0, kModeCodes, 3, 1, 0, 3},
        {"speed past K", 0, 0, 9, kModeCodes, 4, 1, 0, 0},
        {"brightness past 4", 0, 9, 0, kModeCodes, 4, 1, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LightInfo light{};
        light.SelectItem = c.mode;
        light.Light = c.brightness;
        light.Speed = c.speed;
        // Only bytes 1 to 3 are compared; the empty system and dual settings and slot 0 keep the
        // rest zero.
        const ConfigBlock b = EncodeConfigBlock(light, {}, {}, 0, c.codes, c.speedMax);
        EXPECT_EQ(b[1], c.b1);
        EXPECT_EQ(b[2], c.b2);
        EXPECT_EQ(b[3], c.b3);
    }
    // Byte 19 is the dual-function W key, not the system W flag; reserved bytes and the custom
    // group are zero.
    LightInfo light{};
    light.CustomGroup = 3;
    light.Red = 10;
    light.Ret4 = 44;
    KeyboardSystemSettings system;
    system.WFlag = 1;
    system.Key6Flag = 1;
    system.WinFlag = 1;
    system.PollingRate = 2;
    DualFunctionSettings dual;
    dual.KeyYToPrint = 1;
    // Byte 19 stays 0 although system.WFlag is 1, because it follows dual.KeyWToLeft, which is 0.
    // Byte 25 stays 0 although CustomGroup is 3.
    const ConfigBlock b = EncodeConfigBlock(light, system, dual, 0, kModeCodes, 4);
    EXPECT_EQ(b[19], 0);
    EXPECT_EQ(b[20], 1);
    EXPECT_EQ(b[21], 1);
    EXPECT_EQ(b[22], 2);
    EXPECT_EQ(b[25], 0);
    EXPECT_EQ(b[6], 10);
    EXPECT_EQ(b[27], 44);
    EXPECT_EQ(b[30], 1);
    for (int i : {9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 24}) {
        EXPECT_EQ(b[i], 0) << i;
    }
    // Both ways: what is written reads back as itself.
    light = {};
    // With K = 3, SelectItem 8 goes out as code 9 and speed 1 as byte 2, and both come back
    // unchanged.
    light.SelectItem = 8;
    light.Light = 3;
    light.Speed = 1;
    light.Blue = 99;
    const DecodedConfig back = DecodeConfigBlock(
        EncodeConfigBlock(light, system, dual, 0, kModeCodes, 3), 0, kModeCodes, 3, {}, system);
    EXPECT_EQ(back.light.SelectItem, 8);
    EXPECT_EQ(back.light.Light, 3);
    EXPECT_EQ(back.light.Speed, 1);
    EXPECT_EQ(back.light.Blue, 99);
    EXPECT_EQ(back.dual, dual);
}

// Traits come from the layout name: the speed maximum and whether the light-enabled query is sent.
TEST(KeyboardConfigBlock, TraitsOfTheLayouts) {
    EXPECT_EQ(KeyboardBlockTraits::ForLayout(L"keyboard_T410_T59_us").speedMax, 3);
    EXPECT_TRUE(KeyboardBlockTraits::ForLayout(L"keyboard_T410_T59_jk").queriesLightEnabled);
    EXPECT_EQ(KeyboardBlockTraits::ForLayout(L"keyboard_T410_T59_wired_us").speedMax, 4);
    EXPECT_FALSE(KeyboardBlockTraits::ForLayout(L"keyboard_T60").queriesLightEnabled);
}

TEST(KeyboardConfigWire, ReadsTheActiveSlot) {
    KeyboardRig r;
    // Byte 0 of the settings memory selects the active slot; 5 makes the read fetch slot 5's
    // block.
    r.Edit([](sim::SimCommandMemory& m) { m.settings[0] = 5; });
    r.ch.m_bLightSync = 1;
    DecodedConfig d;
    LightInfo before{};
    int enabled = 7;
    ASSERT_EQ(devices::ReadKeyboardConfig(r.ch, kModeCodes, {}, before, {}, d, &enabled), 1);
    // Two 0x05 requests: one for the active slot byte, then one for that slot's block.
    EXPECT_EQ(r.Opcodes(), (Ops{0x05, 0x05}));
    EXPECT_EQ(d.slot, 5);
    EXPECT_EQ(d.light.SelectItem, 5) << "slot 5 holds code 6";
    EXPECT_EQ(d.light.Green, 100);
    EXPECT_EQ(d.copy[16], 0);
    // A successful read clears m_bLightSync.
    EXPECT_EQ(r.ch.m_bLightSync, 0);
    // The default traits send no light query, so the out value keeps its 7.
    EXPECT_EQ(enabled, 7) << "this model does not answer the light query";

    // The layouts that do: 0x21 after the block.
    r.Edit([](sim::SimCommandMemory& m) { m.lightEnabled = 0; });
    ASSERT_EQ(devices::ReadKeyboardConfig(r.ch, kModeCodes,
                                          KeyboardBlockTraits::ForLayout(L"keyboard_T410_T59_us"),
                                          before, {}, d, &enabled),
              1);
    // With these traits, 0x21 follows the block and its answer overwrites enabled.
    EXPECT_EQ(r.Opcodes(), (Ops{0x05, 0x05, 0x21}));
    EXPECT_EQ(enabled, 0);
}

TEST(KeyboardConfigWire, ClosedChannelsAndFailedReadsChangeNothing) {
    struct Case {
        const char* name;
        // The fault refuses one 0x05 request after skip of them have passed. A refusal on the
        // first request leaves only one request sent; a refusal on the second leaves both.
        int skip;  // 0x05 requests let through before the refusal; -1: channel closed
        int result;
        Ops ops;
    };
    const Case cases[] = {
        {"closed", -1, 0, {}},
        {"slot byte refused", 0, cmd::kResultStatusError, {0x05}},
        {"block refused", 1, cmd::kResultStatusError, {0x05, 0x05}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardRig r;
        if (c.skip < 0) {
            r.ch.m_bOpened = 0;
        } else {
            r.kb.device->InjectFault({sim::SimCommandFault::StatusError, 1, 0x05, c.skip});
        }
        r.ch.m_bLightSync = 1;
        DecodedConfig d;
        d.slot = 9;
        d.light.Red = 77;
        // On failure the output keeps the marker values 9 and 77, so nothing is half written.
        EXPECT_EQ(devices::ReadKeyboardConfig(r.ch, kModeCodes, {}, {}, {}, d), c.result);
        EXPECT_EQ(r.Opcodes(), c.ops);
        EXPECT_EQ(d.slot, 9);
        EXPECT_EQ(d.light.Red, 77);
        // m_bLightSync is cleared whenever the channel is open, even when the read fails; a closed
        // channel leaves it set.
        EXPECT_EQ(r.ch.m_bLightSync, c.skip < 0 ? 1 : 0);
    }
}

TEST(KeyboardConfigWire, WritesTheProfileAsSlotZero) {
    KeyboardRig r;
    r.Edit([](sim::SimCommandMemory& m) { m.settings[0] = 3; });
    testenv::TempXdg xdg;
    CKeyboardProfiledata profile;
    profile.SetProfilePath((xdg.Root() / "p.Json").wstring().c_str());
    LightInfo light{};
    // Mode 6's code is 29, and the wire carries it as 0xFE; byte 1 below checks this.
    light.SelectItem = 6;  // code 29: sent as 0xFE
    light.Light = 3;
    light.Speed = 1;
    light.Green = 200;
    profile.SetLightInfo(light);
    DualFunctionSettings dual;
    dual.KeyWToLeft = 1;
    profile.SetDualFunction(dual);

    ASSERT_EQ(devices::WriteKeyboardConfig(r.ch, profile, 0, 0, kModeCodes, 4), 1);
    // The block write is framed by 0x01 before and 0x02 after.
    EXPECT_EQ(r.Opcodes(), (Ops{0x01, 0x06, 0x02}));
    const auto mem = r.Mem();
    const ConfigBlock expect = EncodeConfigBlock(light, {}, dual, 0, kModeCodes, 4);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), mem.settings.begin()))
        << "slot 0 at offset 0; byte 0 makes it active";
    // Although the rig's active slot was 3, byte 0 is now 0, making slot 0 the active one.
    EXPECT_EQ(mem.settings[0], 0);
    EXPECT_EQ(mem.settings[1], 0xFE);
    EXPECT_EQ(mem.settings[19], 1);
    // The byte at 31 + 1 keeps its earlier value 2, so the write does not reach past slot 0's
    // block.
    EXPECT_EQ(mem.settings[31 + 1], 2) << "slot 1 untouched";

    r.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x06);
    EXPECT_EQ(devices::WriteKeyboardConfig(r.ch, profile, 0, 0, kModeCodes, 4),
              cmd::kResultStatusError);
    // The refused 0x06 still sends 0x02, so openTransactions returns to 0 and no transaction stays
    // open.
    EXPECT_EQ(r.Opcodes(), (Ops{0x01, 0x06, 0x02}));
    EXPECT_EQ(r.Mem().openTransactions, 0);
    r.ch.m_bOpened = 0;
    // A closed channel returns 0 and sends nothing.
    EXPECT_EQ(devices::WriteKeyboardConfig(r.ch, profile, 0, 0, kModeCodes, 4), 0);
    EXPECT_TRUE(r.Opcodes().empty());
}

TEST(KeyboardConfigWire, ReadBlockIsStoredInTheProfileFile) {
    KeyboardRig r;
    testenv::TempXdg xdg;
    CKeyboardProfiledata profile;
    const auto path = xdg.Root() / "p.Json";
    profile.SetProfilePath(path.wstring().c_str());
    DecodedConfig d;
    ASSERT_EQ(devices::ReadKeyboardConfig(r.ch, kModeCodes, {}, {}, {}, d), 1);
    // The values checked after reloading are the rig's defaults for slot 0, so they prove the
    // decoded block made it into the file.
    ASSERT_TRUE(devices::StoreConfigInProfile(profile, d));
    CKeyboardProfiledata again;
    again.LoadProfile(path.wstring().c_str());
    EXPECT_EQ(again.GetLightInfo().Red, 255);
    EXPECT_EQ(again.GetLightInfo().SelectItem, 0);
    EXPECT_EQ(again.GetSystemStages().PollingRate, 3);
}

TEST(KeyboardNotifyCodes, WhatEachCodeAsks) {
    using devices::KeyboardNotice;
    struct Case {
        WORD code;
        bool receiver;
        KeyboardNotice notice;
        int value;
    };
    // The receiver flag matters: 0x0300 is a preset colour only on the wired interface. The
    // expected value comes from different parts of the code for different notices.
    const Case cases[] = {
        {0x0401, false, KeyboardNotice::SettingsChanged, 0},
        {0x0402, true, KeyboardNotice::FactoryReset, 0},
        {0x0404, false, KeyboardNotice::None, 0},
        {0x0404, true, KeyboardNotice::None, 0},
        {0x0300, false, KeyboardNotice::PresetColour, 0},
        {0x0310, false, KeyboardNotice::PresetColour, 16},
        {0x0311, false, KeyboardNotice::None, 0},
        {0x0300, true, KeyboardNotice::None, 0},
        {0x0800, true, KeyboardNotice::LightEnabled, 0},
        {0x0801, false, KeyboardNotice::LightEnabled, 1},
        {0x1003, false, KeyboardNotice::SlotSwitch, 3},
        {0x1125, true, KeyboardNotice::SlotSwitch, 5},
        {0x8312, false, KeyboardNotice::SlotSwitch, 3},
        {0xFF00, false, KeyboardNotice::SlotSwitch, 15},
        {0x0517, false, KeyboardNotice::KeyEvent, 0x17},
        {0x0000, false, KeyboardNotice::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto n = devices::DecodeKeyboardNotify(c.code, c.receiver);
        EXPECT_EQ(n.notice, c.notice);
        EXPECT_EQ(n.value, c.value);
    }
    // kind is a separate field from notice; 0x0605 is checked only for its kind 2.
    EXPECT_EQ(devices::DecodeKeyboardNotify(0x0605, false).kind, 2);
}

// What the connect sends, as far as the wire classes go: the layout, the key table with the
// macro block behind macro keys, then the active slot and its block.
TEST(KeyboardConnect, CommandsInOrder) {
    KeyboardRig r;
    // Each key takes three bytes at its layout position, so this key's entry starts at p * 3.
    const int p = r.map.positionOfKey[30];
    r.Edit([&](sim::SimCommandMemory& m) {
        m.keys[p * 3] = 0x70;
        m.keys[p * 3 + 1] = 0;
        // Type 0x70 with Value1 0 points the key at macro 0, and the block written holds one macro
        // of three events.
        const auto block = devices::BuildMacroBlock({rig::Events(3)});
        std::copy(block.begin(), block.end(), m.macros.begin());
    });
    devices::CKeyWire wire(devices::KeyWireModel::Keyboard());
    std::vector<KeyAssignmentEntry> keys(KeyboardDefaultKeyCount);
    DecodedConfig d;
    ASSERT_EQ(wire.ReadDeviceLayout(r.ch), 1);
    ASSERT_EQ(wire.ReadKeyAssignments(r.ch, 0, keys, r.folder), 1);
    ASSERT_EQ(devices::ReadKeyboardConfig(r.ch, kModeCodes, {}, {}, {}, d), 1);
    // The macro key makes the read fetch the macro block, shown by the two 0x14 requests between
    // the key table and the config block.
    EXPECT_EQ(r.Opcodes(), (Ops{0x01, 0x03, 0x07, 0x1B, 0x02, 0x08, 0x14, 0x14, 0x05, 0x05}));
    EXPECT_EQ(keys[30].Current.Type, 0x70);
    EXPECT_EQ(keys[30].Current.Value1, 0);
    // The macro read from the keyboard is stored in the rig's config as exactly one MacroInfo
    // entry.
    EXPECT_EQ(r.ReadConfig()["MacroInfo"].size(), 1u);
}

}  // namespace
