// The recoil block from the gun files and its way to the simulated mouse, read back there as the
// four gun records the mouse holds.
#include <gtest/gtest.h>

#include <json/json.h>

#include <fstream>
#include <string>

#include "devices/ReceiverGate.h"
#include "devices/RecoilWriter.h"
#include "link/JsonFileUtil.h"
#include "pages/ShootControlUI.h"
#include "sim/SimMouse.h"
#include "tests/support/ChannelFixture.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// A gun file of n events; event e is a move of e on the X axis after e ms, pressed when odd.
void WriteGun(const fs::path& dir, int gun, int n) {
    Json::Value doc(Json::objectValue);
    doc["Events"] = Json::Value(Json::arrayValue);
    for (int e = 0; e < n; ++e) {
        Json::Value ev;
        ev["Action"] = e % 2 ? "down" : "up";
        ev["Button"] = e;
        ev["Delay"] = 1000 + e;
        ev["Type"] = pages::ShootFile::kTypeMoveX;
        doc["Events"].append(ev);
    }
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(dir / pages::ShootFile::FileName(gun), doc));
}

class RecoilTest : public ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        dir_ = env_.Root() / "mouse";
        fs::create_directories(dir_);
        mouse_ = sim::MakeSimMouse();
        ASSERT_TRUE(PlugAndOpen(mouse_.receiver, true));
        ASSERT_TRUE(ch_.QueryLinkStatus());
    }
    testenv::TempXdg env_;
    fs::path dir_;
    sim::SimCommandPair mouse_;
};

TEST_F(RecoilTest, FourGunsReachTheMouse) {
    WriteGun(dir_, 0, 6);
    WriteGun(dir_, 1, 0);
    WriteGun(dir_, 2, 12);
    WriteGun(dir_, 3, 6);
    DeviceInfoBlock info;
    mouse_.receiver->Port().ClearReceived();
    ASSERT_EQ(devices::WriteRecoilData(ch_, dir_, &info), 1);
    EXPECT_EQ(info.SensorId(), 0x3325);

    const auto mem = mouse_.device->Memory();
    const sim::SimRecoilMemory r = sim::ReadRecoilMemory(mem);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.size, 136);
    EXPECT_EQ(r.offsets, (std::array<std::uint16_t, 4>{24, 52, 56, 108}));
    EXPECT_TRUE(r.reservedZero);
    EXPECT_EQ(r.events[0].size(), 6u);
    EXPECT_EQ(r.events[1].size(), 0u);
    EXPECT_EQ(r.events[2].size(), 12u);
    EXPECT_EQ(r.events[3].size(), 6u);
    // Event 11 of gun 2: delay 1011 little-endian, a press of type 4, code 11.
    EXPECT_EQ(r.events[2][11], (sim::SimRecoilEvent{1011, 0x84, 11}));
    EXPECT_EQ(r.events[2][10], (sim::SimRecoilEvent{1010, 0x04, 10}));
    EXPECT_EQ(mem.openTransactions, 0);
    // The information (two chunks through the receiver), then the framed write; the 136 bytes go
    // in 56-byte chunks.
    EXPECT_EQ(Opcodes(mouse_.receiver->Port()),
              (std::vector<int>{0xAA, 0x03, 0x03, 0xAA, 0x01, 0xAA, 0x17, 0x17, 0x17, 0xAA, 0x02}));
}

TEST_F(RecoilTest, MissingFilesGiveEmptyGuns) {
    // What an earlier write left must not show through.
    mouse_.device->EditMemory(
        [](sim::SimCommandMemory& m) { std::fill(m.shoot.begin(), m.shoot.begin() + 64, 0x77); });
    std::ofstream(dir_ / pages::ShootFile::FileName(1)) << "not json";
    ASSERT_EQ(devices::WriteRecoilData(ch_, dir_), 1);
    const sim::SimRecoilMemory r = sim::ReadRecoilMemory(mouse_.device->Memory());
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.size, 40);
    EXPECT_EQ(r.offsets, (std::array<std::uint16_t, 4>{24, 28, 32, 36}));
    EXPECT_TRUE(r.reservedZero);
    for (const auto& gun : r.events) {
        EXPECT_TRUE(gun.empty());
    }
}

TEST_F(RecoilTest, NothingIsSentWhenItCannotBeRight) {
    WriteGun(dir_, 0, 3);
    // Unlinked: nothing but the question.
    mouse_.Receiver().SetLinked(false);
    mouse_.receiver->Port().ClearReceived();
    EXPECT_EQ(devices::WriteRecoilData(ch_, dir_), devices::kWriteNotLinked);
    EXPECT_EQ(Opcodes(mouse_.receiver->Port()), std::vector<int>{0xAA});
    mouse_.Receiver().SetLinked(true);
    ASSERT_TRUE(ch_.QueryLinkStatus());

    // A gun file with more events than the page can make (too large), or of another kind (no gun
    // file), refuses the write.
    for (int kind = 0; kind < 2; ++kind) {
        if (kind == 0) {
            WriteGun(dir_, 2, pages::ShootFile::kMaxEvents + 1);
        } else {
            Json::Value doc;
            doc["Events"][0]["Type"] = 2;
            ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(dir_ / pages::ShootFile::FileName(2), doc));
        }
        mouse_.receiver->Port().ClearReceived();
        EXPECT_EQ(devices::WriteRecoilData(ch_, dir_),
                  kind == 0 ? devices::kRecoilTooLarge : devices::kRecoilNotAGunFile);
        for (int op : Opcodes(mouse_.receiver->Port())) {
            EXPECT_NE(op, 0x17);
            EXPECT_NE(op, 0x01);
        }
    }
    EXPECT_FALSE(sim::ReadRecoilMemory(mouse_.device->Memory()).valid);
}

TEST_F(RecoilTest, LinkLostAfterTheBeginStillEndsTheTransaction) {
    WriteGun(dir_, 0, 6);
    // The information (two reports) and 0x01 reach the mouse, then it is gone for one query.
    mouse_.Receiver().LoseLinkAfter(3, 1);
    EXPECT_EQ(devices::WriteRecoilData(ch_, dir_), devices::kWriteNotLinked);
    const auto mem = mouse_.device->Memory();
    EXPECT_EQ(mem.transactionsBegun, 1);
    EXPECT_EQ(mem.openTransactions, 0);
}

TEST(RecoilBlock, ExactlyTheLargestBlockAndOneEventMore) {
    devices::RecoilGuns guns;
    // 24 + 4 x 4 + 4 x E bytes: E = 16373 gives 65532, one more event 65536.
    guns[0].resize(16373);
    auto block = devices::BuildRecoilBlock(guns);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->size(), 65532u);
    EXPECT_EQ((*block)[2] | ((*block)[3] << 8), 65532);
    guns[3].resize(1);
    EXPECT_FALSE(devices::BuildRecoilBlock(guns).has_value());
}

TEST(RecoilBlock, ThreeEventsMakeARecordOfSixteenBytes) {
    devices::RecoilGuns guns;
    guns[1] = {{1, 0, 0x81, 1}, {2, 0, 0x04, 9}, {3, 1, 0x05, 0xFF}};
    const auto block = devices::BuildRecoilBlock(guns);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->size(), 40u + 12u);
    const std::vector<BYTE> expected = {0xAA, 0x55, 52, 0,    4,    0,  0, 0,  0,    0,  0, 0, 0,
                                        0,    0,    0,  24,   0,    28, 0, 44, 0,    48, 0, 0, 0,
                                        0,    0,    3,  0,    0,    0,  1, 0,  0x81, 1,  2, 0, 0x04,
                                        9,    3,    1,  0x05, 0xFF, 0,  0, 0,  0,    0,  0, 0, 0};
    EXPECT_EQ(*block, expected);
}

}  // namespace
