// The simulated model keyboard: its memory laid out as the model has it, and its own actions,
// each changing the memory and arriving as a notification report on the notification collection
// of the wired keyboard or of its linked receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sim/Descriptors.h"
#include "sim/SimBus.h"
#include "sim/SimKeyboardModel.h"
#include "tables/DeviceKeyTables.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Entry(const std::vector<std::uint8_t>& t, int p) {
    return {t[p * 3], t[p * 3 + 1], t[p * 3 + 2]};
}

TEST(SimKeyboardModel, MemoryHoldsTheModelsLayout) {
    sim::SimKeyboardModelLayout shape;
    shape.macroUnits = 4;
    const auto map = sim::KeyboardModelMap(shape);
    const auto m = sim::KeyboardModelMemory(shape);
    EXPECT_EQ(m.info[5], map.positions);
    EXPECT_EQ(m.info[6], 4);
    EXPECT_EQ(m.macros.size(), 512u);
    // 126 keys less 4 placeholder rows and 4 missing keys, 2 placeholders and F13.
    EXPECT_EQ(map.positions, 126 - 4 - 4 + 2 + 1);
    int placeholders = 0, unknown = 0;
    std::vector<int> leds;
    for (int p = 0; p < map.positions; ++p) {
        SCOPED_TRACE(p);
        const int k = map.keyAtPosition[p];
        if (k >= 0) {
            const KeyCodeRecord& row = KeyboardDefaultKeyTable[k];
            EXPECT_EQ(Entry(m.layout, p), (Bytes{row.Kind, row.Value1, row.Value2}));
            EXPECT_EQ(map.positionOfKey[k], p);
        } else if (Entry(m.layout, p) == Bytes{0x20, 0, 0}) {
            ++placeholders;
        } else {
            EXPECT_EQ(Entry(m.layout, p), (Bytes{0x20, 0, 0x68}));
            ++unknown;
        }
        EXPECT_EQ(m.ledIndex[p], map.ledAt[p]);
        leds.push_back(m.ledIndex[p]);
    }
    EXPECT_EQ(placeholders, 2);
    EXPECT_EQ(unknown, 1);
    std::sort(leds.begin(), leds.end());
    EXPECT_EQ(std::unique(leds.begin(), leds.end()), leds.end()) << "one LED per position";
    for (int k : shape.missingKeys) {
        EXPECT_EQ(map.positionOfKey[k], -1);
    }
    // The positions are the model's own order, not the program's key numbers.
    EXPECT_NE(map.positionOfKey[0], 0);
    EXPECT_EQ(m.keys, m.layout) << "factory assignments";
    // One block per slot: byte 0 the active slot, then mode code slot + 1 and the colour.
    EXPECT_EQ(m.settings[0], 0);
    for (int slot = 0; slot < 8; ++slot) {
        const std::uint8_t* b = m.settings.data() + slot * sim::kSimConfigBlockSize;
        EXPECT_EQ(b[1], slot + 1);
        EXPECT_EQ(b[7], 20 * slot);
        EXPECT_EQ(b[16], 0x5A);
    }
}

// A model given by its keys: they take the positions in the order given (duplicates, keys the
// program never writes and placeholder rows dropped), and the LEDs the numbers given.
TEST(SimKeyboardModel, AModelOfGivenKeysHoldsThemInItsOrderWithItsLeds) {
    sim::SimKeyboardModelLayout shape;
    shape.keys = {64, 0, 64, 130, 18, 110, 125};
    shape.leds = {3, 0, 1, 2};
    shape.missingKeys.clear();
    shape.placeholders = 0;
    shape.unknownKey = false;
    const auto map = sim::KeyboardModelMap(shape);
    const auto m = sim::KeyboardModelMemory(shape);
    ASSERT_EQ(map.positions, 4);
    EXPECT_EQ(m.info[5], 4);
    EXPECT_EQ(map.keyAtPosition, (std::vector<int>{64, 0, 110, 125}));
    for (int p = 0; p < 4; ++p) {
        const KeyCodeRecord& row = KeyboardDefaultKeyTable[map.keyAtPosition[p]];
        EXPECT_EQ(Entry(m.layout, p), (Bytes{row.Kind, row.Value1, row.Value2}));
        EXPECT_EQ(m.ledIndex[p], shape.leds[p]);
    }
    EXPECT_EQ(Entry(m.layout, 4), (Bytes{0, 0, 0})) << "nothing past the positions";
    // LEDs given for another number of positions: they run from the last position again.
    shape.leds = {0, 1};
    EXPECT_EQ(sim::KeyboardModelMap(shape).ledAt, (std::vector<std::uint8_t>{3, 2, 1, 0}));
}

class ModelNotify : public ::testing::Test {
protected:
    ModelNotify() {
        bus_ = sim::SimBus::Create();
        EXPECT_TRUE(bus_->Plug(kb.wired));
        EXPECT_TRUE(bus_->Plug(kb.receiver));
        hid::OpenMode mode;
        wired_ = bus_->Open(bus_->PathOf(kb.wired, 1, 3), mode, nullptr);
        receiver_ = bus_->Open(bus_->PathOf(kb.receiver, 1, 3), mode, nullptr);
        EXPECT_TRUE(wired_ && receiver_);
    }
    ~ModelNotify() override { bus_->UnplugAll(); }

    // The code of the next notification on one interface, or -1 when none comes.
    int Next(bool viaReceiver, DWORD ms = 1000) {
        Bytes r(3);
        std::size_t n = 0;
        auto& d = viaReceiver ? receiver_ : wired_;
        if (d->Read(r.data(), r.size(), &n, ms, nullptr) != hid::IoStatus::Ok || n != 3 ||
            r[0] != sim::kNotifyReportId) {
            return -1;
        }
        return r[1] | (r[2] << 8);
    }

    sim::SimCommandPair kb = sim::MakeSimModelKeyboard();
    std::shared_ptr<sim::SimBus> bus_;
    std::shared_ptr<hid::Device> wired_, receiver_;
};

TEST_F(ModelNotify, ActionsChangeTheMemoryAndAnnounceThemselves) {
    for (bool viaReceiver : {false, true}) {
        SCOPED_TRACE(viaReceiver);
        ASSERT_TRUE(sim::SwitchKeyboardSlot(kb, viaReceiver, 5, sim::SimSlotNotify::Low11));
        EXPECT_EQ(Next(viaReceiver), 0x1105);
        EXPECT_EQ(kb.device->Memory().settings[0], 5);
        ASSERT_TRUE(sim::SwitchKeyboardSlot(kb, viaReceiver, 3, sim::SimSlotNotify::High80));
        EXPECT_EQ(Next(viaReceiver), 0x8300);
        ASSERT_TRUE(sim::SwitchKeyboardSlot(kb, viaReceiver, 2));
        EXPECT_EQ(Next(viaReceiver), 0x1002);
        EXPECT_EQ(kb.device->Memory().settings[0], 2);

        ASSERT_TRUE(sim::ChangeSettingsOnKeyboard(
            kb, viaReceiver, [](sim::SimCommandMemory& m) { m.settings[2 * 31 + 2] = 1; }));
        EXPECT_EQ(Next(viaReceiver), 0x0401);
        ASSERT_TRUE(sim::SetKeyboardLight(kb, viaReceiver, false));
        EXPECT_EQ(Next(viaReceiver), 0x0800);
        EXPECT_EQ(kb.device->Memory().lightEnabled, 0);
        ASSERT_TRUE(sim::SetKeyboardLight(kb, viaReceiver, true));
        EXPECT_EQ(Next(viaReceiver), 0x0801);
        ASSERT_TRUE(sim::PickKeyboardPresetColour(kb, viaReceiver, 16));
        EXPECT_EQ(Next(viaReceiver), 0x0310);
        EXPECT_FALSE(sim::PickKeyboardPresetColour(kb, viaReceiver, 17));

        kb.device->EditMemory([](sim::SimCommandMemory& m) {
            m.keys[0] = 0x70;
            m.macros[0] = 0xAA;
        });
        ASSERT_TRUE(sim::FactoryResetKeyboard(kb, viaReceiver));
        EXPECT_EQ(Next(viaReceiver), 0x0402);
        const auto m = kb.device->Memory();
        const auto factory = sim::KeyboardModelMemory();
        EXPECT_EQ(m.settings, factory.settings);
        EXPECT_EQ(m.keys, factory.keys);
        EXPECT_EQ(m.macros, factory.macros);
        // Nothing went to the other interface.
        EXPECT_EQ(Next(!viaReceiver, 20), -1);
    }
}

TEST_F(ModelNotify, AnUnlinkedReceiverPassesNothing) {
    kb.Receiver().SetLinked(false);
    EXPECT_FALSE(sim::SwitchKeyboardSlot(kb, true, 4));
    EXPECT_EQ(Next(true, 20), -1);
    EXPECT_EQ(kb.device->Memory().settings[0], 4) << "the keyboard switched all the same";
    EXPECT_TRUE(sim::SendKeyboardNotify(kb, false, 0x1004));
    EXPECT_EQ(Next(false), 0x1004);
}

}  // namespace
