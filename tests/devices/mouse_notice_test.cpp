// The mouse's notification codes as they come from the simulated mouse's receiver, decoded.
#include <gtest/gtest.h>

#include <vector>

#include "devices/MouseNotice.h"
#include "link/HidDevice.h"
#include "sim/SimCommandHid.h"
#include "tests/support/ChannelFixture.h"

namespace {

using devices::MouseNoticeKind;

// Each case decodes a code with the receiver flag set as given. 0x1132 gives slot 2 and stage 3
// either way. 0x1032 gives only slot 2. 0x0403 is a reactive trigger only without the receiver.
TEST(MouseNotice, Codes) {
    struct Case {
        std::uint16_t code;
        bool receiver;
        MouseNoticeKind kind;
        int slot;
        int stage;
    };
    const Case cases[] = {
        {0x1132, false, MouseNoticeKind::SlotAndStage, 2, 3},
        {0x1132, true, MouseNoticeKind::SlotAndStage, 2, 3},
        {0x1032, true, MouseNoticeKind::Slot, 2, 0},
        {0x11F1, true, MouseNoticeKind::SlotAndStage, 1, 4},  // no sixteenth stage
        {0x0401, true, MouseNoticeKind::SettingsChanged, 0, 0},
        {0x0403, false, MouseNoticeKind::ReactiveTrigger, 0, 0},
        {0x0403, true, MouseNoticeKind::None, 0, 0},
        {0x0404, false, MouseNoticeKind::None, 0, 0},
        {0x1232, false, MouseNoticeKind::None, 0, 0},
    };
    for (const Case& c : cases) {
        // The decoder gets only the code and whether it came through the receiver, so equal codes
        // can decode differently, as the two 0x0403 rows show.
        const devices::MouseNotice n = devices::DecodeMouseNotice(c.code, c.receiver);
        // Streaming the code in hex names the failing row, since the table rows have no names.
        EXPECT_EQ(n.kind, c.kind) << std::hex << c.code;
        EXPECT_EQ(n.slot, c.slot) << std::hex << c.code;
        EXPECT_EQ(n.stage, c.stage) << std::hex << c.code;
    }
}

class MouseNoticeFromTheMouse : public ChannelTest {};

TEST_F(MouseNoticeFromTheMouse, ReadFromTheReceiversNotificationCollection) {
    auto mouse = sim::MakeSimMouse();
    ASSERT_TRUE(bus_->Plug(mouse.receiver));
    // The third argument picks the collection, and 3 is the one this reader opens.
    const std::string path = bus_->PathOf(mouse.receiver, 1, 3);
    // Widens each char to wchar_t one by one, which keeps the path unchanged only while it holds
    // ASCII characters.
    const std::wstring wide(path.begin(), path.end());
    CHidDevice notify;
    ASSERT_TRUE(notify.Open(wide.c_str(), TRUE, TRUE, TRUE, FALSE));
    // The notification is sent after the open so that the report is waiting in the open handle.
    ASSERT_TRUE(mouse.receiver->Notify(0x1132));
    std::vector<BYTE> buffer(notify.m_caps.InputReportByteLength);
    DWORD n = 0;
    ASSERT_TRUE(notify.ReadReport(buffer.data(), buffer.size(), &n, 1000));
    // Skips byte 0 and joins bytes 1 and 2 low byte first, so the bytes 0x32 and 0x11 give 0x1132.
    const auto code = static_cast<std::uint16_t>(buffer[1] | buffer[2] << 8);
    const devices::MouseNotice notice = devices::DecodeMouseNotice(code, true);
    EXPECT_EQ(notice.kind, MouseNoticeKind::SlotAndStage);
    EXPECT_EQ(notice.slot, 2);
    EXPECT_EQ(notice.stage, 3);
    notify.Close();
}

}  // namespace
