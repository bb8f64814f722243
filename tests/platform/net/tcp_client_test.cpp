/*
 * Tests net::TcpClient against a fwtest::LoopbackServer. Connect fails for a name and for a port
 * with no listener. Sends from two threads arrive as whole blocks, and a Send after Close returns
 * false.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/net/TcpClient.h"
#include "tests/fwtool/LoopbackServer.h"

TEST(TcpClient, RefusesNonNumericOrUnreachableAddresses) {
    net::TcpClient client;
    std::string error;
    EXPECT_FALSE(client.Connect("localhost.invalid", 80, 100, &error));
    EXPECT_FALSE(error.empty());
    std::uint16_t port;
    {
        // The server exists only inside this block, so its port has just been freed and has no
        // listener.
        fwtest::LoopbackServer gone;
        port = gone.Port();
    }
    // After a failed Connect the client is not connected, and Send returns false.
    EXPECT_FALSE(client.Connect("127.0.0.1", port, 1000, &error));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.Send("x", 1));
}

TEST(TcpClient, ConcurrentSendsAndCloseNeverInterleaveOrUseAClosedSocket) {
    fwtest::LoopbackServer server;
    net::TcpClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 1000));
    // Two threads send whole 8-byte blocks; every block arrives whole.
    auto sender = [&](char c) {
        const std::string block(8, c);
        for (int i = 0; i < 500; ++i) {
            client.Send(block.data(), block.size());
        }
    };
    std::thread a(sender, 'a');
    std::thread b(sender, 'b');
    a.join();
    b.join();
    const std::string data = server.WaitFor(8000);
    ASSERT_EQ(8000u, data.size());
    // 1000 blocks of 8 bytes make 8000. Each 8-byte stretch at a multiple of 8 must be a single
    // letter, which holds only if no two Send calls interleave their bytes.
    for (std::size_t i = 0; i < data.size(); i += 8) {
        EXPECT_EQ(std::string(8, data[i]), data.substr(i, 8));
    }
    // A close racing with sends: later sends are no-ops.
    std::thread c(sender, 'c');
    // Close may land before, during or after thread c's sends; only a send after the join is
    // checked.
    client.Close();
    c.join();
    EXPECT_FALSE(client.Send("x", 1));
}
