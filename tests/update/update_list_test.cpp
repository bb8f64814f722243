// The update list from the versions simulated devices report through their command channels:
// wired, through a linked receiver, through a receiver whose link is down, a closed channel, and
// the program row without a version.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "link/HidCommandChannel.h"
#include "platform/core/Paths.h"
#include "platform/hid/Hid.h"
#include "sim/Descriptors.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "tests/support/TestEnv.h"
#include "update/UpdateCheck.h"

namespace {

// Test source that hands update::BuildUpdateItemList a channel per list position; positions absent
// from channels yield nullptr, which the test expects to read as "nothing attached".
class Source : public update::UpdateVersionSource {
public:
    CHidCommandChannel* CommandChannelAt(int position) override {
        auto it = channels.find(position);
        return it != channels.end() ? it->second : nullptr;
    }
    // Channels are borrowed from the fixture, so they must outlive every list built from this
    // source.
    std::map<int, CHidCommandChannel*> channels;
};

class UpdateListTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
    }
    // Each channel is marked closed and both of its interfaces are closed while the sim backend is
    // still installed; only then are devices unplugged and the backend cleared.
    void TearDown() override {
        for (auto* ch : {&wired_, &linked_, &down_, &closed_}) {
            ch->m_bOpened = 0;
            ch->m_wiredHid.Close();
            ch->m_receiverHid.Close();
        }
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
    }
    // A keyboard (and its receiver) with the given versions, sharing one memory.
    sim::SimCommandPair Keyboard(std::uint16_t pid, std::uint16_t wiredVersion,
                                 std::uint16_t receiverVersion, bool linked) {
        // The wired interface and the receiver share one SimCommandDevice, so both answer from the
        // same memory; only the reported version and the receiver's link flag differ.
        sim::SimCommandPair pair;
        pair.device = std::make_shared<sim::SimCommandDevice>(sim::SimCommandMemory::Keyboard(126));
        pair.wired = std::make_shared<sim::SimCommandHidDevice>(
            sim::KeyboardSpec(0x3738, pid, wiredVersion), pair.device);
        // The receiver takes the next product id, e.g. 186 gives 187.
        pair.receiver = std::make_shared<sim::SimCommandHidDevice>(
            sim::ReceiverSpec(0x3738, pid + 1, receiverVersion),
            std::make_shared<sim::SimCommandReceiver>(pair.device, linked));
        sim::SimCommandHidDevice::Connect(pair.wired);
        sim::SimCommandHidDevice::Connect(pair.receiver);
        EXPECT_TRUE(bus_->Plug(pair.wired));
        EXPECT_TRUE(bus_->Plug(pair.receiver));
        return pair;
    }
    // Fails when the bus has no path for the device's command collection; the narrow path is
    // widened byte by byte for CHidDevice::Open.
    bool Open(CHidDevice& hid, const std::shared_ptr<sim::SimDevice>& device) {
        const std::string path =
            bus_->PathOf(device, 1, sim::SimCommandHidDevice::kCommandCollection);
        return !path.empty() &&
               hid.Open(std::wstring(path.begin(), path.end()).c_str(), TRUE, TRUE, TRUE, FALSE);
    }

    std::shared_ptr<sim::SimBus> bus_;
    CHidCommandChannel wired_, linked_, down_, closed_;
    testenv::TempXdg xdg_;
};

TEST_F(UpdateListTest, VersionsFromTheDevicesAndTheProgramRow) {
    auto k1 = Keyboard(186, 0x0133, 0x0201, true);
    ASSERT_TRUE(Open(wired_.m_wiredHid, k1.wired));
    wired_.m_bOpened = 1;

    auto k2 = Keyboard(192, 0x0110, 0x0105, true);
    ASSERT_TRUE(Open(linked_.m_wiredHid, k2.wired));
    ASSERT_TRUE(Open(linked_.m_receiverHid, k2.receiver));
    linked_.m_bOpened = 1;
    linked_.m_bWireless = 1;
    linked_.SetLinkMode(2);

    auto k3 = Keyboard(198, 0x0111, 0x0106, false);
    ASSERT_TRUE(Open(down_.m_wiredHid, k3.wired));
    ASSERT_TRUE(Open(down_.m_receiverHid, k3.receiver));
    down_.m_bOpened = 1;
    down_.m_bWireless = 1;
    down_.SetLinkMode(2);

    auto k4 = Keyboard(194, 0x0120, 0x0107, true);
    ASSERT_TRUE(Open(closed_.m_wiredHid, k4.wired));  // open interface, channel not open

    Source source;
    // Positions 1, 7, 12 and 19 become list rows of the same index; row 0 gets no channel.
    source.channels = {{1, &wired_}, {7, &linked_}, {12, &down_}, {19, &closed_}};
    const std::vector<UpdateItem> list = update::BuildUpdateItemList(&source, 0);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(g_UpdateItemTableCount));
    struct Expect {
        int row;
        int version;
        int linkMode;
    };
    // The linked receiver supplies its own version and LinkMode -1; with the link down, the row
    // falls back to the wired version and LinkMode 1; a channel whose m_bOpened is unset gives
    // version 0.
    const Expect expected[] = {
        {1, 0x0133, 1},   // wired
        {7, 0x0105, -1},  // through the linked receiver
        {12, 0x0111, 1},  // the receiver's link is down: the wired interface's version
        {19, 0, 1},       // channel closed
        {0, 0, 1},        // nothing attached
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.row);
        EXPECT_EQ(list[e.row].Version, e.version);
        EXPECT_EQ(list[e.row].LinkMode, e.linkMode);
        EXPECT_EQ(list[e.row].ListName, g_UpdateItemTable[e.row].ListName);
    }
    // The last row is the program row: with 0 passed to BuildUpdateItemList its version is 0.
    EXPECT_EQ(list.back().Version, 0);
    EXPECT_EQ(list.back().Project, L"ALL");

    // Only rows with a version are checked: the program row with version 0 is dropped.
    const std::vector<UpdateItem> rows = update::RowsWithVersion(list);
    // Rows 1, 7 and 12 remain in row order; row 19, row 0 and the program row all have version 0
    // and are dropped.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Version, 0x0133);
    EXPECT_EQ(rows[1].LinkMode, -1);
    EXPECT_EQ(rows[2].Version, 0x0111);
    // The key of row 7 ends in its LinkMode, -1.
    EXPECT_EQ(update::MakeAppKey(rows[1]), L"Vantrel_2_T52W_US_-1");

    // Without a source no device row has a version, so only the program row, carrying 1115,
    // survives filtering.
    const std::vector<UpdateItem> withProgram = update::BuildUpdateItemList(nullptr, 1115);
    EXPECT_EQ(update::RowsWithVersion(withProgram).size(), 1u);
    EXPECT_EQ(withProgram.back().Version, 1115);
}

TEST_F(UpdateListTest, TheDownloadFolderIsPrivateToTheUser) {
    const std::filesystem::path dir = update::DownloadDir();
    EXPECT_EQ(dir.filename(), "UpdateData");
    EXPECT_EQ(dir.parent_path().filename(), "VANTREL Keyboards RQ") << "in the user's data folder";
    // Masking with perms::all keeps only permission bits; equality with owner_all means the owner
    // has full access and group and others have none.
    EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

}  // namespace
