// The sequences the command channel begins (a 0x01, what it frames, a 0x02) against the simulated
// keyboard: an end that could not be written, because the channel was closed or the receiver had
// found the keyboard out of reach, goes before the same thread's next 0x01, once, so that the
// keyboard is never left inside a sequence the channel began.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "sim/SimCommandHid.h"
#include "tests/support/ChannelFixture.h"

namespace {

class SequenceTest : public ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        kb_ = sim::MakeSimKeyboard();
        ASSERT_TRUE(bus_->Plug(kb_.wired));
        ASSERT_TRUE(bus_->Plug(kb_.receiver));
    }
    void TearDown() override {
        kb_.device->WaitIdle();
        ChannelTest::TearDown();
    }
    // The requests the keyboard received since the last call, by opcode.
    std::vector<int> Asked() {
        std::vector<int> out = Opcodes(*kb_.device);
        kb_.device->ClearReceived();
        return out;
    }

    sim::SimCommandPair kb_;
};

TEST_F(SequenceTest, AnEndThatCouldNotBeWrittenGoesBeforeTheNextBeginOnce) {
    struct Case {
        const char* name;
        bool receiver;
        // Between the 0x01 and the 0x02 of a sequence: what keeps its end from being written.
        std::function<void()> interrupt;
        // What makes the keyboard reachable again.
        std::function<void()> resume;
    };
    const Case cases[] = {
        {"on its cable, the channel closed and opened again", false, [&] { ch_.m_bOpened = 0; },
         [&] {
             ch_.CloseInterface(false);
             ASSERT_TRUE(OpenCommands(kb_.wired, false));
         }},
        {"behind its receiver, out of reach and back", true,
         [&] {
             kb_.Receiver().SetLinked(false);
             const BYTE block[4] = {1, 2, 3, 4};
             EXPECT_EQ(ch_.WriteConfig(block, 4, 40), cmd::kResultOffline);
         },
         [&] {
             kb_.Receiver().SetLinked(true);
             ASSERT_TRUE(ch_.QueryLinkStatus());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseChannel();
        ASSERT_TRUE(OpenCommands(c.receiver ? kb_.receiver : kb_.wired, c.receiver));
        ASSERT_TRUE(!c.receiver || ch_.QueryLinkStatus());
        kb_.device->EditMemory([](sim::SimCommandMemory& m) { m.openTransactions = 0; });
        Asked();

        ASSERT_EQ(ch_.BeginTransaction(), cmd::kResultOk);
        c.interrupt();
        EXPECT_NE(ch_.EndTransaction(1), cmd::kResultOk);
        EXPECT_EQ(Asked(), (std::vector<int>{cmd::kOpBeginTransaction}))
            << "the end was not written";
        c.resume();
        EXPECT_EQ(kb_.device->Memory().openTransactions, 1);

        // The next sequence ends the one left open first; the one after it begins at once.
        for (const std::vector<int>& expected :
             {std::vector<int>{cmd::kOpEndTransaction, cmd::kOpBeginTransaction,
                               cmd::kOpEndTransaction},
              std::vector<int>{cmd::kOpBeginTransaction, cmd::kOpEndTransaction}}) {
            ASSERT_EQ(ch_.BeginTransaction(), cmd::kResultOk);
            ASSERT_EQ(ch_.EndTransaction(1), cmd::kResultOk);
            EXPECT_EQ(Asked(), expected);
            EXPECT_EQ(kb_.device->Memory().openTransactions, 0);
        }
    }
}

}  // namespace
