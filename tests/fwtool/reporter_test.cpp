/*
 * Checks the progress reporter: the fixed 8-byte message it formats, delivery in order to a
 * loopback listener, and that a missing or vanished listener only makes sends fail. Listener tests
 * read what arrived through the test server, so expected byte counts are 8 per message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fwtool/ProgressReporter.h"
#include "tests/fwtool/LoopbackServer.h"

using namespace fentrix;

TEST(ProgressReporter, MessageBytes) {
    struct Case {
        int code;
        int value;
        const char bytes[8];
    };
    // A message is the code digit, a space and the value right-aligned in three characters,
    // zero-padded to 8 bytes; values above 100 are written as 100.
    const Case cases[] = {
        {4, 42, {'4', ' ', ' ', '4', '2', 0, 0, 0}},
        {5, 100, {'5', ' ', '1', '0', '0', 0, 0, 0}},
        {4, 150, {'4', ' ', '1', '0', '0', 0, 0, 0}},
        {1, 0, {'1', ' ', ' ', ' ', '0', 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto m = FormatProgressMessage(c.code, c.value);
        EXPECT_EQ(0, std::memcmp(c.bytes, m.data(), 8)) << c.code << " " << c.value;
    }
}

TEST(ProgressReporter, SendsInOrderToTheListener) {
    fwtest::LoopbackServer server;
    ProgressReporter reporter;
    ASSERT_TRUE(reporter.SetServer("127.0.0.1", server.Port()));
    // The first server stays.
    EXPECT_TRUE(reporter.SetServer("127.0.0.1", 1));
    ASSERT_TRUE(reporter.Connect());
    EXPECT_TRUE(reporter.Send(4, 0));
    EXPECT_TRUE(reporter.Send(4, 50));
    EXPECT_TRUE(reporter.Send(5, 100));
    // Three messages of 8 bytes each.
    const auto messages = fwtest::Messages(server.WaitFor(24));
    EXPECT_EQ((std::vector<std::string>{"4   0", "4  50", "5 100"}), messages);
}

TEST(ProgressReporter, WithoutListenerNothingIsSent) {
    std::uint16_t port;
    {
        fwtest::LoopbackServer gone;  // an ephemeral port that is closed again
        port = gone.Port();
    }
    ProgressReporter reporter;
    reporter.SetServer("127.0.0.1", port);
    EXPECT_FALSE(reporter.Connect());
    EXPECT_FALSE(reporter.Send(4, 10));
    EXPECT_FALSE(reporter.Connect());  // no reconnect later in the run
}

TEST(ProgressReporter, ListenerThatGoesAwayEndsReportingWithoutASignal) {
    fwtest::LoopbackServer server;
    ProgressReporter reporter;
    reporter.SetServer("127.0.0.1", server.Port());
    ASSERT_TRUE(reporter.Connect());
    ASSERT_TRUE(reporter.Send(4, 1));
    server.WaitFor(8);
    server.DropClient();
    // Sends after the peer closed: the first may still be buffered, then one fails (EPIPE or a
    // reset, never SIGPIPE) and the rest are no-ops.
    bool failed = false;
    // Polls for up to 2 s (200 tries, 10 ms apart) until a send reports failure.
    for (int i = 0; i < 200 && !failed; ++i) {
        failed = !reporter.Send(4, 2);
        if (!failed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(failed);
    // After the failed send the reporter counts itself disconnected, and a later send still
    // returns false.
    EXPECT_FALSE(reporter.IsConnected());
    EXPECT_FALSE(reporter.Send(5, 100));
}
