/*
 * Tests the simulated HID bus: path parsing and building, enumeration with one entry per
 * collection, routing of input reports by report id, checks on writes, injected faults, unplug and
 * replug, refused plugs, change waiters, devices built from table rows or a JSON devices file,
 * exclusive opens, and abort and interrupt events on reads. Each test makes its own bus with
 * SimBus::Create, plugs SimDevice objects built from specs, opens handles by the paths PathOf
 * gives, and drives reads and writes through hid::Device handles. EchoKeyboard answers command
 * writes itself, so request and reply round trips can be checked without a device model. Only the
 * devices-file test touches process-wide state, the environment and the global backend, and it
 * clears both before it ends.
 */
#include "sim/SimBus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "sim/Descriptors.h"
#include "tests/support/TestEnv.h"

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A keyboard whose command collection answers every request at once with the request's bytes
// (status byte 7 set to 1) and, for opcode 0x30, also sends a notification carrying the code
// in bytes 8..9.
class EchoKeyboard : public sim::SimDevice {
public:
    EchoKeyboard() : SimDevice(sim::KeyboardSpec()) {}
    // The base handler runs first, so whatever SimDevice does with a write still happens before
    // the echo.
    void OnOutputReport(const sim::WrittenReport& w) override {
        SimDevice::OnOutputReport(w);
        // Only full 64-byte writes to collection 4 of interface 1 are answered, the command
        // collection in the enumeration test; writes to any other collection go unanswered.
        if (w.interfaceNumber != 1 || w.collection != 4 || w.data.size() != 64) {
            return;
        }
        // The reply keeps byte 0 as report id 4, so the bus routes it back to the command
        // collection only.
        Bytes reply = w.data;
        reply[7] = 1;
        // The notification is pushed with no delay and before the reply, so it is queued on the
        // notification collection even when replyDelayMs holds the reply back.
        if (w.data[3] == 0x30) {
            PushInput(1, {sim::kNotifyReportId, w.data[8], w.data[9]});
        }
        // The third argument is a delay in milliseconds; with 0 the reply is queued at once.
        PushInput(1, reply, replyDelayMs);
    }
    // Delay in milliseconds for each reply. The fault test sets it and resets it to 0 afterwards;
    // being atomic, it is read in the handler without a lock.
    std::atomic<unsigned> replyDelayMs{0};
};

// Byte 0 is report id 4, owned by the command collection, and byte 3 is the opcode; every other
// byte is zero, so EchoKeyboard's reply differs only in byte 7.
Bytes Command(std::uint8_t opcode) {
    Bytes r(64, 0);
    r[0] = 4;
    r[3] = opcode;
    return r;
}

// Opens with write access unless asked otherwise. A failed open is recorded as a test failure
// naming the path, and null is returned so the caller's ASSERT_TRUE stops the test.
std::shared_ptr<hid::Device> OpenPath(sim::SimBus& bus, const std::string& path,
                                      bool write = true) {
    hid::OpenMode mode;
    mode.write = write;
    hid::IoStatus s = hid::IoStatus::Error;
    auto d = bus.Open(path, mode, &s);
    EXPECT_TRUE(d) << path;
    return d;
}

}  // namespace

TEST(SimPath, MarkersReadBackInEitherCase) {
    struct Case {
        const char* path;
        bool vid, pid, mi, col;
        std::uint16_t v, p, m, c;
    } cases[] = {
        {"hid#vid_3738&pid_00ba&mi_01&col04#/dev/hidraw5", true, true, true, true, 0x3738, 0xBA, 1,
         4},
        {"HID#VID_3738&PID_00BA&MI_01&COL04#/dev/hidraw5", true, true, true, true, 0x3738, 0xBA, 1,
         4},
        {"\\\\?\\hid#Vid_0c76&Pid_1630&Mi_03#7&2a&0&0000#{guid}", true, true, true, false, 0x0C76,
         0x1630, 3, 0},
        {"hid#vid_&pid_zz#x", false, false, false, false, 0, 0, 0, 0},
        {"", false, false, false, false, 0, 0, 0, 0},
    };
    // The two upper-case and mixed-case cases show that marker names and hex digits read the same
    // in either case. Markers with no digits or with non-hex digits leave every flag false and
    // every value 0, as does an empty path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        hid::PathParts p = hid::ParsePath(c.path);
        EXPECT_EQ(p.hasVid, c.vid);
        EXPECT_EQ(p.hasPid, c.pid);
        EXPECT_EQ(p.hasMi, c.mi);
        EXPECT_EQ(p.hasCol, c.col);
        EXPECT_EQ(p.vid, c.v);
        EXPECT_EQ(p.pid, c.p);
        EXPECT_EQ(p.mi, c.m);
        EXPECT_EQ(p.col, c.c);
    }
    // MakePath writes lower-case hex with a four-digit pid and two-digit mi and col; a collection
    // of 0 leaves the col marker out, as the second call shows.
    EXPECT_EQ(hid::MakePath(0x3738, 0xBA, 1, 4, "/dev/hidraw5"),
              "hid#vid_3738&pid_00ba&mi_01&col04#/dev/hidraw5");
    EXPECT_EQ(hid::MakePath(0x0C76, 0x1630, 3, 0, "n"), "hid#vid_0c76&pid_1630&mi_03#n");
    // The node is whatever follows the second '#', so a multi-digit hidraw number is kept whole.
    EXPECT_EQ(hid::ParsePath("hid#vid_1&pid_2#/dev/hidraw12").node, "/dev/hidraw12");
}

TEST(SimBus, EnumeratesOneInterfacePerCollectionWithTheTableShapes) {
    auto bus = sim::SimBus::Create();
    std::vector<hid::InterfaceInfo> list;
    ASSERT_TRUE(bus->Enumerate(list));
    // An empty bus still enumerates successfully, giving an empty list rather than a failure.
    EXPECT_TRUE(list.empty());

    ASSERT_TRUE(bus->Plug(std::make_shared<sim::SimDevice>(sim::KeyboardSpec())));
    ASSERT_TRUE(bus->Plug(std::make_shared<sim::SimDevice>(sim::HeadsetSpec())));
    ASSERT_TRUE(bus->Enumerate(list));
    // Entries come in plug order: the keyboard on port 1 first, then the headset on port 2,
    // matching the "sim/<port>.<interface>" node at the end of each path.
    ASSERT_EQ(list.size(), 7u);  // keyboard: 1 + 5 collections; headset: 1
    // An interface with a single collection is listed with collection 0 and no col marker in its
    // path.
    EXPECT_EQ(list[0].path, "hid#vid_3738&pid_00ba&mi_00#sim/1.0");
    EXPECT_EQ(list[0].collection, 0);
    // Indexes 3 and 4 hold collections 3 and 4 because list[1] is interface 1's collection 1.
    const hid::InterfaceInfo& notify = list[3];
    const hid::InterfaceInfo& command = list[4];
    EXPECT_EQ(notify.path, "hid#vid_3738&pid_00ba&mi_01&col03#sim/1.1");
    EXPECT_EQ(notify.usagePage, 0x000C);
    EXPECT_EQ(notify.usage, 0x0001);
    EXPECT_EQ(command.path, "hid#vid_3738&pid_00ba&mi_01&col04#sim/1.1");
    EXPECT_EQ(command.usagePage, 0xFF1C);
    EXPECT_EQ(command.usage, 0x92);
    EXPECT_EQ(command.attributes.VendorID, 0x3738);
    EXPECT_EQ(command.attributes.ProductID, 186);
    EXPECT_EQ(list[5].collection, 5);
    EXPECT_EQ(list[6].path, "hid#vid_0c76&pid_1630&mi_03#sim/2.3");
    EXPECT_EQ(list[6].usagePage, 0x000C);

    auto cmd = OpenPath(*bus, command.path);
    ASSERT_TRUE(cmd);
    // The capability lengths are the collection's report sizes: 64 bytes for the command
    // collection and 33 for collection 5.
    EXPECT_EQ(cmd->GetCaps().InputReportByteLength, 64);
    EXPECT_EQ(cmd->GetCaps().OutputReportByteLength, 64);
    auto upd = OpenPath(*bus, list[5].path);
    ASSERT_TRUE(upd);
    EXPECT_EQ(upd->GetCaps().InputReportByteLength, 33);
    EXPECT_EQ(upd->GetCaps().OutputReportByteLength, 33);
    auto hs = OpenPath(*bus, list[6].path);
    ASSERT_TRUE(hs);
    // The headset's 17-byte light report (used further down) is shorter, so the 64-byte length can
    // only come from the longest report.
    EXPECT_EQ(hs->GetCaps().OutputReportByteLength, 64);  // the command report is the longest

    // Paths naming what is not there do not open.
    hid::IoStatus s;
    EXPECT_FALSE(bus->Open("hid#vid_3738&pid_00ba&mi_01&col09#sim/1.1", {}, &s));
    EXPECT_FALSE(bus->Open("hid#vid_3738&pid_00bb&mi_01&col04#sim/1.1", {}, &s));
    // Interface 1 of the keyboard is split into collections, so a path with no col marker names
    // none of them; conversely the headset's unsplit interface refuses a col marker.
    EXPECT_FALSE(bus->Open("hid#vid_3738&pid_00ba&mi_01#sim/1.1", {}, &s));
    EXPECT_FALSE(bus->Open("hid#vid_0c76&pid_1630&mi_03&col01#sim/2.3", {}, &s));
}

TEST(SimBus, ReportsGoOnlyToTheCollectionOwningTheirId) {
    auto bus = sim::SimBus::Create();
    auto kb = std::make_shared<EchoKeyboard>();
    ASSERT_TRUE(bus->Plug(kb));
    auto cmd = OpenPath(*bus, bus->PathOf(kb, 1, 4));
    auto notify = OpenPath(*bus, bus->PathOf(kb, 1, 3));
    ASSERT_TRUE(cmd && notify);

    // A notification reader blocked with no time-out while command traffic passes.
    std::promise<Bytes> notified;
    // The reader blocks with no time-out, so any command reply wrongly routed to the notification
    // collection would complete it and fail the check at 344.
    std::thread reader([&] {
        Bytes buf(3);
        std::size_t n = 0;
        hid::IoStatus s = notify->Read(buf.data(), buf.size(), &n, INFINITE, nullptr);
        notified.set_value(s == hid::IoStatus::Ok ? buf : Bytes{});
    });
    Bytes reply(64);
    std::size_t n = 0;
    for (std::uint8_t op : {0x05, 0x06, 0x07}) {
        Bytes req = Command(op);
        ASSERT_EQ(cmd->Write(req.data(), req.size(), &n, 1000, nullptr), hid::IoStatus::Ok);
        ASSERT_EQ(cmd->Read(reply.data(), reply.size(), &n, 1000, nullptr), hid::IoStatus::Ok);
        EXPECT_EQ(reply[0], 4);
        EXPECT_EQ(reply[3], op);
    }
    auto pending = notified.get_future();
    // Three command round trips have finished; a 50 ms wait that still times out shows none of
    // their replies reached the notification handle.
    EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);  // nothing for it yet

    // A request that makes the device notify: the notification reaches only the notification
    // reader, the reply only the command reader.
    Bytes req = Command(0x30);
    // EchoKeyboard copies bytes 8 and 9 into its notification, so the reader sees 0x02 in byte 1
    // after the report id.
    req[8] = 0x02;
    req[9] = 0x04;
    ASSERT_EQ(cmd->Write(req.data(), req.size(), &n, 1000, nullptr), hid::IoStatus::Ok);
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    Bytes got = pending.get();
    reader.join();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], sim::kNotifyReportId);
    EXPECT_EQ(got[1], 0x02);
    ASSERT_EQ(cmd->Read(reply.data(), reply.size(), &n, 1000, nullptr), hid::IoStatus::Ok);
    EXPECT_EQ(reply[3], 0x30);
    // Each request got exactly one reply: once the 0x30 reply is taken, both queues are empty and
    // short reads time out.
    EXPECT_EQ(cmd->Read(reply.data(), reply.size(), &n, 20, nullptr), hid::IoStatus::Timeout);
    Bytes small(3);
    EXPECT_EQ(notify->Read(small.data(), small.size(), &n, 20, nullptr), hid::IoStatus::Timeout);

    // Two handles of one collection each see every report.
    auto cmd2 = OpenPath(*bus, bus->PathOf(kb, 1, 4));
    ASSERT_TRUE(kb->PushInput(1, Command(0x41)));
    ASSERT_EQ(cmd->Read(reply.data(), reply.size(), &n, 1000, nullptr), hid::IoStatus::Ok);
    EXPECT_EQ(reply[3], 0x41);
    ASSERT_EQ(cmd2->Read(reply.data(), reply.size(), &n, 1000, nullptr), hid::IoStatus::Ok);
    EXPECT_EQ(reply[3], 0x41);
}

TEST(SimBus, WritesAreCheckedPaddedAndRecorded) {
    auto bus = sim::SimBus::Create();
    auto kb = std::make_shared<sim::SimDevice>(sim::KeyboardSpec());
    ASSERT_TRUE(bus->Plug(kb));
    auto cmd = OpenPath(*bus, bus->PathOf(kb, 1, 4));
    std::size_t n = 0;
    Bytes shortReq = {4, 0, 0, 0xAA};
    // A 4-byte write is padded with zeros to the collection's 64-byte output length, and n reports
    // the padded length, not the 4 bytes given.
    ASSERT_EQ(cmd->Write(shortReq.data(), shortReq.size(), &n, 1000, nullptr), hid::IoStatus::Ok);
    EXPECT_EQ(n, 64u);
    auto written = kb->Written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].collection, 4);
    EXPECT_EQ(written[0].interfaceNumber, 1);
    // Write goes over the interrupt channel; SetOutputReport, checked at the end, goes over the
    // control channel.
    EXPECT_EQ(written[0].channel, sim::ReportChannel::Interrupt);
    ASSERT_EQ(written[0].data.size(), 64u);
    EXPECT_EQ(written[0].data[3], 0xAA);
    EXPECT_EQ(written[0].data[63], 0);

    // A write longer than the output report, or one starting with another collection's report id,
    // is refused with Invalid and never reaches the device, so Written() still holds only the
    // first write.
    Bytes tooLong(65, 0);
    tooLong[0] = 4;
    EXPECT_EQ(cmd->Write(tooLong.data(), tooLong.size(), &n, 1000, nullptr),
              hid::IoStatus::Invalid);
    Bytes otherCollection(33, 0);
    otherCollection[0] = 5;  // the update collection's id, not the command collection's
    EXPECT_EQ(cmd->Write(otherCollection.data(), otherCollection.size(), &n, 1000, nullptr),
              hid::IoStatus::Invalid);
    EXPECT_EQ(kb->Written().size(), 1u);

    auto readOnly = OpenPath(*bus, bus->PathOf(kb, 1, 4), false);
    Bytes req = Command(1);
    // A handle opened without write access can read but not write; its writes end with Denied.
    EXPECT_EQ(readOnly->Write(req.data(), req.size(), &n, 1000, nullptr), hid::IoStatus::Denied);
    Bytes tiny(10);
    // A read buffer shorter than the 64-byte input report is refused with Invalid.
    EXPECT_EQ(cmd->Read(tiny.data(), tiny.size(), &n, 10, nullptr), hid::IoStatus::Invalid);

    // The headset's light reports go over the control channel.
    auto hsDev = std::make_shared<sim::SimDevice>(sim::HeadsetSpec());
    ASSERT_TRUE(bus->Plug(hsDev));
    auto hs = OpenPath(*bus, bus->PathOf(hsDev, 3, 0));
    Bytes light(17, 0);
    light[0] = 0xFF;
    light[1] = 0x22;
    ASSERT_EQ(hs->SetOutputReport(light.data(), light.size()), hid::IoStatus::Ok);
    auto hw = hsDev->Written();
    ASSERT_EQ(hw.size(), 1u);
    EXPECT_EQ(hw[0].channel, sim::ReportChannel::Control);
    EXPECT_EQ(hw[0].data.size(), 17u);
    // The headset's interface is enumerated as collection 0, yet its control write is recorded
    // with collection 1.
    EXPECT_EQ(hw[0].collection, 1);
}

TEST(SimBus, FaultsNoReplyLateReplyFailedAndStalledWrites) {
    auto bus = sim::SimBus::Create();
    auto kb = std::make_shared<EchoKeyboard>();
    ASSERT_TRUE(bus->Plug(kb));
    auto cmd = OpenPath(*bus, bus->PathOf(kb, 1, 4));
    Bytes req = Command(0x05), reply(64);
    std::size_t n = 0;

    // While input is dropped the reply is lost, not held: had it been queued, the 10 ms read at
    // 437 would have returned it.
    kb->SetDropInput(true);  // no reply
    ASSERT_EQ(cmd->Write(req.data(), req.size(), &n, 1000, nullptr), hid::IoStatus::Ok);
    EXPECT_EQ(cmd->Read(reply.data(), reply.size(), &n, 30, nullptr), hid::IoStatus::Timeout);
    kb->SetDropInput(false);

    // With 150 ms of delay the 10 ms read times out, and the long read takes the reply once it
    // arrives.
    kb->replyDelayMs = 150;  // late reply: missed by a short read, taken by the next one
    ASSERT_EQ(cmd->Write(req.data(), req.size(), &n, 1000, nullptr), hid::IoStatus::Ok);
    EXPECT_EQ(cmd->Read(reply.data(), reply.size(), &n, 10, nullptr), hid::IoStatus::Timeout);
    EXPECT_EQ(cmd->Read(reply.data(), reply.size(), &n, 5000, nullptr), hid::IoStatus::Ok);
    EXPECT_EQ(reply[3], 0x05);
    kb->replyDelayMs = 0;

    // FailWrites(1) fails just one write with Error; the next write goes through and is answered
    // as usual.
    kb->FailWrites(1);
    EXPECT_EQ(cmd->Write(req.data(), req.size(), &n, 1000, nullptr), hid::IoStatus::Error);
    EXPECT_EQ(cmd->Write(req.data(), req.size(), &n, 1000, nullptr), hid::IoStatus::Ok);
    ASSERT_EQ(cmd->Read(reply.data(), reply.size(), &n, 1000, nullptr), hid::IoStatus::Ok);

    // With writes stalled, a write with a time-out ends in Timeout, and a write with no time-out
    // ends only when the abort event is set from another thread.
    kb->SetWriteStall(true);
    EXPECT_EQ(cmd->Write(req.data(), req.size(), &n, 20, nullptr), hid::IoStatus::Timeout);
    // Constructed with true, the event stays set until Reset (the event at 690 is the auto-reset
    // kind), so it is still set for the read at 460.
    core::Event abort(true);
    std::thread aborter([&] {
        std::this_thread::sleep_for(20ms);
        abort.Set();
    });
    EXPECT_EQ(cmd->Write(req.data(), req.size(), &n, INFINITE, &abort), hid::IoStatus::Aborted);
    aborter.join();
    kb->SetWriteStall(false);

    // The abort wins over a report that is ready.
    ASSERT_TRUE(kb->PushInput(1, Command(0x09)));
    // The abort is checked before the queued report, and the aborted read leaves the report in
    // place: after Reset the same 0x09 report is read.
    EXPECT_EQ(cmd->Read(reply.data(), reply.size(), &n, 1000, &abort), hid::IoStatus::Aborted);
    abort.Reset();
    EXPECT_EQ(cmd->Read(reply.data(), reply.size(), &n, 1000, &abort), hid::IoStatus::Ok);

    // A reader that falls behind keeps the newest reports.
    for (int i = 0; i < 40; ++i) {
        Bytes r = Command(static_cast<std::uint8_t>(i));
        ASSERT_TRUE(kb->PushInput(1, r));
    }
    ASSERT_EQ(cmd->Read(reply.data(), reply.size(), &n, 1000, nullptr), hid::IoStatus::Ok);
    EXPECT_EQ(reply[3], 40 - hid::Device::kMaxQueuedReports);
}

TEST(SimBus, UnplugDuringAReadEndsItAndReplugKeepsThePath) {
    auto bus = sim::SimBus::Create();
    auto kb = std::make_shared<sim::SimDevice>(sim::KeyboardSpec());
    // The explicit port 3 fixes the node as "sim/3.1", which lets the replug below ask for the
    // same port and get the same path back.
    ASSERT_TRUE(bus->Plug(kb, 3));
    std::string path = bus->PathOf(kb, 1, 3);
    auto notify = OpenPath(*bus, path);
    auto cmd = OpenPath(*bus, bus->PathOf(kb, 1, 4));
    ASSERT_TRUE(bus->Probe(path));

    // std::async is used so the future can be polled with wait_for; the read has no time-out and
    // can end only through the unplug.
    auto result = std::async(std::launch::async, [&] {
        Bytes buf(3);
        std::size_t n = 0;
        return notify->Read(buf.data(), buf.size(), &n, INFINITE, nullptr);
    });
    EXPECT_EQ(result.wait_for(30ms), std::future_status::timeout);
    ASSERT_TRUE(bus->Unplug(kb));
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(result.get(), hid::IoStatus::Gone);
    // After an unplug the path no longer probes or opens (status Gone), PushInput is refused, and
    // handles opened earlier fail their writes with Gone.
    EXPECT_FALSE(bus->Probe(path));
    EXPECT_FALSE(kb->IsPlugged());
    EXPECT_FALSE(kb->PushInput(1, {3, 1, 0}));
    hid::IoStatus s;
    EXPECT_FALSE(bus->Open(path, {}, &s));
    EXPECT_EQ(s, hid::IoStatus::Gone);
    Bytes req = Command(1);
    std::size_t n = 0;
    EXPECT_EQ(cmd->Write(req.data(), req.size(), &n, 100, nullptr), hid::IoStatus::Gone);

    // Plugged again into the same port: the same path opens, the old handle stays dead.
    ASSERT_TRUE(bus->Plug(kb, 3));
    EXPECT_EQ(bus->PathOf(kb, 1, 3), path);
    EXPECT_TRUE(bus->Probe(path));
    auto again = OpenPath(*bus, path);
    ASSERT_TRUE(kb->PushInput(1, {3, 0x01, 0x04}));
    Bytes buf(3);
    EXPECT_EQ(again->Read(buf.data(), buf.size(), &n, 1000, nullptr), hid::IoStatus::Ok);
    EXPECT_EQ(notify->Read(buf.data(), buf.size(), &n, 10, nullptr), hid::IoStatus::Gone);

    // A delayed report whose device is unplugged before it is due is dropped.
    ASSERT_TRUE(kb->PushInput(1, {3, 0x02, 0x04}, 50));
    ASSERT_TRUE(bus->Unplug(kb));
    EXPECT_EQ(again->Read(buf.data(), buf.size(), &n, 200, nullptr), hid::IoStatus::Gone);
}

TEST(SimBus, PlugRefusesDuplicatesTakenPortsAndBadDescriptors) {
    auto bus = sim::SimBus::Create();
    auto a = std::make_shared<sim::SimDevice>(sim::KeyboardSpec());
    auto b = std::make_shared<sim::SimDevice>(sim::ReceiverSpec());
    std::string why;
    ASSERT_TRUE(bus->Plug(a, 1));
    // A device already plugged cannot be plugged again on another port, and a taken port refuses a
    // second device; a refusal fills in why.
    EXPECT_FALSE(bus->Plug(a, 2, &why));
    EXPECT_FALSE(bus->Plug(b, 1, &why));
    EXPECT_FALSE(why.empty());
    sim::DeviceSpec bad;
    bad.interfaces.push_back(sim::InterfaceSpec{0, {0x05, 0x01, 0xA1, 0x01}, {}});
    // The bus refuses this descriptor, and the reason it gives mentions "collection".
    EXPECT_FALSE(bus->Plug(std::make_shared<sim::SimDevice>(bad), -1, &why));
    EXPECT_NE(why.find("collection"), std::string::npos);
    // SetEnumerationFails makes Enumerate return false, so a caller's failure path can be driven
    // without hardware.
    bus->SetEnumerationFails(true);
    std::vector<hid::InterfaceInfo> list;
    EXPECT_FALSE(bus->Enumerate(list));
}

TEST(SimBus, ChangeWaitersWakeOnPlugAndUnplugOnlyAndStopWins) {
    using Woken = hid::ChangeWaiter::Woken;
    auto bus = sim::SimBus::Create();
    auto kb = std::make_shared<sim::SimDevice>(sim::KeyboardSpec());
    core::Event stop(true);
    // Each waiter keeps its own pending wake, so the single plug below wakes both a and b.
    auto a = bus->WatchChanges();
    auto b = bus->WatchChanges();
    ASSERT_TRUE(a && b);
    // Nothing changed: the wait runs out.
    EXPECT_EQ(a->Wait(stop, 0), Woken::kTimeout);
    // A plug before the wait wakes every waiter once; the wake is spent by the wait.
    ASSERT_TRUE(bus->Plug(kb, 1));
    EXPECT_EQ(a->Wait(stop, 0), Woken::kChanged);
    EXPECT_EQ(b->Wait(stop, 0), Woken::kChanged);
    EXPECT_EQ(a->Wait(stop, 0), Woken::kTimeout);
    // Reports and a refused plug are no change.
    ASSERT_TRUE(kb->PushInput(1, {3, 1, 0}));
    // Plugging a device that is already plugged is refused and, as the next wait shows, does not
    // count as a change.
    EXPECT_FALSE(bus->Plug(kb, 2));
    EXPECT_EQ(a->Wait(stop, 0), Woken::kTimeout);
    // An unplug wakes a waiter that is asleep already.
    auto woken = std::async(std::launch::async, [&] { return a->Wait(stop, 10000); });
    EXPECT_EQ(woken.wait_for(30ms), std::future_status::timeout);
    ASSERT_TRUE(bus->Unplug(kb));
    ASSERT_EQ(woken.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(woken.get(), Woken::kChanged);
    // Stop wins over a pending change; a waiter dropped is simply no longer woken.
    b.reset();
    ASSERT_TRUE(bus->Plug(kb, 1));
    // A plug wake is pending when stop is set; Wait checks stop first and returns kStopped even
    // with its 10 s time-out.
    stop.Set();
    EXPECT_EQ(a->Wait(stop, 10000), Woken::kStopped);
}

// SpecFromRows takes the vendor id, product id, version and rows of interface, collection, usage
// page and usage; collections keep the numbers their rows give instead of being renumbered from 1.
TEST(SimDescriptors, DevicesFromTableRowsKeepCollectionNumbering) {
    auto bus = sim::SimBus::Create();
    // The rows of a wired keyboard (command col04, notification col03) and of the headset.
    auto kb = std::make_shared<sim::SimDevice>(
        sim::SpecFromRows(0x3738, 190, 0x0105, {{1, 4, 0xFF1C, 0x92}, {1, 3, 0x000C, 0x0001}}));
    auto hs = std::make_shared<sim::SimDevice>(
        sim::SpecFromRows(0x0C76, 0x1630, 0x0100, {{3, 0, 0x000C, 0x0001}}));
    ASSERT_TRUE(bus->Plug(kb));
    ASSERT_TRUE(bus->Plug(hs));
    std::vector<hid::InterfaceInfo> list;
    ASSERT_TRUE(bus->Enumerate(list));
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[2].collection, 3);
    EXPECT_EQ(list[2].usagePage, 0x000C);
    EXPECT_EQ(list[3].collection, 4);
    EXPECT_EQ(list[3].usagePage, 0xFF1C);
    // The third argument of SpecFromRows shows up as the version number in the attributes.
    EXPECT_EQ(list[3].attributes.VersionNumber, 0x0105);
    hid::PathParts p = hid::ParsePath(list[3].path);
    EXPECT_EQ(p.pid, 190);
    EXPECT_EQ(p.mi, 1);
    EXPECT_EQ(p.col, 4);
    // A row with collection 0 gives an unsplit interface, with no col marker in its path.
    EXPECT_EQ(list[4].collection, 0);
    EXPECT_FALSE(hid::ParsePath(list[4].path).hasCol);
}

TEST(SimDevicesFile, LoadsDevicesAndReportsBadEntries) {
    // TempXdg provides a temporary root directory for the files this test writes.
    testenv::TempXdg xdg;
    auto bus = sim::SimBus::Create();
    std::string json = R"({"devices": [
        {"model": "keyboard", "pid": 188, "version": 262, "port": 4},
        {"model": "plain", "vid": 4660, "pid": 22136, "interfaces": [
            {"number": 2, "collections": [
                {"usagePage": 65280, "usage": 1, "reports": [{"id": 9, "input": 8, "output": 8}]}]}]}
    ]})";
    std::string error;
    ASSERT_TRUE(sim::LoadDevicesJson(*bus, json, &error)) << error;
    std::vector<hid::InterfaceInfo> list;
    ASSERT_TRUE(bus->Enumerate(list));
    // Seven entries: one for the plain device and six for the keyboard model, the same count as
    // the keyboard spec in the enumeration test.
    ASSERT_EQ(list.size(), 7u);
    // Listed by port: the plain device took the lowest free one.
    EXPECT_EQ(list[0].path, "hid#vid_1234&pid_5678&mi_02#sim/1.2");
    // The decimal pid 188 appears as 00bc in the path, and version 262 is passed through
    // unchanged.
    EXPECT_EQ(list[1].path, "hid#vid_3738&pid_00bc&mi_00#sim/4.0");
    EXPECT_EQ(list[1].attributes.VersionNumber, 262);

    auto other = sim::SimBus::Create();
    // An unknown model name is refused, and the error message contains that name.
    EXPECT_FALSE(sim::LoadDevicesJson(*other, "{\"devices\": [{\"model\": \"toaster\"}]}", &error));
    EXPECT_NE(error.find("toaster"), std::string::npos);
    EXPECT_FALSE(sim::LoadDevicesJson(*other, "not json", &error));
    EXPECT_FALSE(sim::LoadDevicesJson(*other, "{\"devices\": 3}", &error));
    // Nesting deeper than the reader goes is refused like any other bad text.
    EXPECT_FALSE(sim::LoadDevicesJson(*other, std::string(100000, '['), &error));
    EXPECT_FALSE(sim::LoadDevicesFile(*other, (xdg.Root() / "missing.json").string(), &error));
    // Read as data files are: what is not a regular file is refused at once, unread (a FIFO
    // would wait for a writer, /dev/zero would never end), and so is a file beyond the limit.
    const std::string fifo = (xdg.Root() / "devices.fifo").string();
    // Opening a FIFO for reading would block until a writer appears, so the check must happen
    // before any read.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = (xdg.Root() / "large.json").string();
    std::ofstream(large) << "{\"devices\": []}";
    // The file is one byte past kMaxDevicesFileSize, which is enough to be refused on size alone.
    std::filesystem::resize_file(large, sim::kMaxDevicesFileSize + 1);
    // Each refusal names the refused path in its error message.
    for (const std::string& path : {std::string("/dev/zero"), fifo, large}) {
        error.clear();
        EXPECT_FALSE(sim::LoadDevicesFile(*other, path, &error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }

    // The program's switch: KORVANE_HID=sim with a devices file.
    std::string file = (xdg.Root() / "devices.json").string();
    std::ofstream(file) << "{\"devices\": [{\"model\": \"headset\"}]}";
    // InstallFromEnvironment reads both variables and installs a bus loaded from the file as the
    // backend that hid::Enumerate uses.
    setenv("KORVANE_HID", "sim", 1);
    setenv("KORVANE_SIM_DEVICES", file.c_str(), 1);
    auto installed = sim::InstallFromEnvironment();
    ASSERT_TRUE(installed);
    ASSERT_TRUE(hid::Enumerate(list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].attributes.ProductID, 0x1630);
    // With the backend cleared but KORVANE_HID still set to sim, Enumerate succeeds with an empty
    // list; the final SetBackend(nullptr) after unsetting it leaves the global state as other
    // tests expect it.
    hid::SetBackend(nullptr);
    unsetenv("KORVANE_SIM_DEVICES");
    // Simulation asked for but no bus installed: no devices rather than real hardware.
    ASSERT_TRUE(hid::Enumerate(list));
    EXPECT_TRUE(list.empty());
    unsetenv("KORVANE_HID");
    hid::SetBackend(nullptr);
}

TEST(SimBus, UnownedReportIdsReachNobodyAndExclusiveOpenersKeepWriteAccess) {
    auto bus = sim::SimBus::Create();
    auto kb = std::make_shared<sim::SimDevice>(sim::KeyboardSpec());
    ASSERT_TRUE(bus->Plug(kb));
    std::vector<std::shared_ptr<hid::Device>> all;
    for (int col = 1; col <= 5; ++col) {
        all.push_back(OpenPath(*bus, bus->PathOf(kb, 1, col)));
    }
    // Report id 9 belongs to none of the five collections, so every handle's 10 ms read times out.
    ASSERT_TRUE(kb->PushInput(1, {0x09, 1, 2, 3}));  // no collection has report id 9
    Bytes buf(64);
    std::size_t n = 0;
    for (auto& d : all) {
        EXPECT_EQ(d->Read(buf.data(), buf.size(), &n, 10, nullptr), hid::IoStatus::Timeout);
    }

    hid::OpenMode exclusive;
    exclusive.write = true;
    exclusive.exclusive = true;
    hid::IoStatus s;
    std::string cmdPath = bus->PathOf(kb, 1, 4);
    // Every handle in all was opened for writing, so an exclusive open is Denied until they are
    // released by all.clear().
    EXPECT_FALSE(bus->Open(cmdPath, exclusive, &s));  // a writer is open already
    EXPECT_EQ(s, hid::IoStatus::Denied);
    all.clear();
    auto owner = bus->Open(cmdPath, exclusive, &s);
    ASSERT_TRUE(owner);
    hid::OpenMode writer;
    writer.write = true;
    EXPECT_FALSE(bus->Open(cmdPath, writer, &s));
    EXPECT_EQ(s, hid::IoStatus::Denied);
    // The exclusive owner shuts out further writers but not read-only handles; once the owner is
    // released, a writer opens again.
    EXPECT_TRUE(bus->Open(cmdPath, hid::OpenMode{}, &s));  // readers may still come
    owner.reset();
    EXPECT_TRUE(bus->Open(cmdPath, writer, &s));
}

TEST(SimBus, AnAutoResetAbortEventEndsABlockedRead) {
    auto bus = sim::SimBus::Create();
    auto kb = std::make_shared<sim::SimDevice>(sim::KeyboardSpec());
    ASSERT_TRUE(bus->Plug(kb));
    auto notify = OpenPath(*bus, bus->PathOf(kb, 1, 3));
    // With an auto-reset event the Set could be consumed by a single wait, yet the blocked read
    // must still end with Aborted.
    core::Event abort(false);  // auto-reset, as a caller's own event may be
    auto result = std::async(std::launch::async, [&] {
        Bytes buf(3);
        std::size_t n = 0;
        return notify->Read(buf.data(), buf.size(), &n, INFINITE, &abort);
    });
    std::this_thread::sleep_for(20ms);
    abort.Set();
    // Pushing a report lets a read whose abort was lost finish, so the future's destructor does
    // not block and the test fails instead of hanging.
    if (result.wait_for(5s) != std::future_status::ready) {
        kb->PushInput(1, {3, 1, 0});  // let the read end so the test fails instead of hanging
        FAIL() << "the abort was lost";
    }
    EXPECT_EQ(result.get(), hid::IoStatus::Aborted);
}

// The interrupt event ends a read that waits, but a report already there is taken first; a set
// abort event still wins over a report.
TEST(SimBus, AnInterruptEndsAWaitingReadButNotOneWithAReportThere) {
    auto bus = sim::SimBus::Create();
    auto kb = std::make_shared<sim::SimDevice>(sim::KeyboardSpec());
    ASSERT_TRUE(bus->Plug(kb));
    auto notify = OpenPath(*bus, bus->PathOf(kb, 1, 3));
    core::Event interrupt(true);
    Bytes buf(3);
    std::size_t n = 0;
    auto waiting = std::async(std::launch::async, [&] {
        Bytes b(3);
        std::size_t got = 0;
        // The last argument is the interrupt event; unlike abort, it ends only a read that is
        // waiting.
        return notify->Read(b.data(), b.size(), &got, INFINITE, nullptr, nullptr, &interrupt);
    });
    std::this_thread::sleep_for(20ms);
    interrupt.Set();
    if (waiting.wait_for(5s) != std::future_status::ready) {
        kb->PushInput(1, {3, 1, 0});
        FAIL() << "the interrupt was lost";
    }
    EXPECT_EQ(waiting.get(), hid::IoStatus::Aborted);

    // The interrupt is still set, but the queued report is returned first with Ok; the next read,
    // with nothing queued, returns Aborted at once.
    ASSERT_TRUE(kb->PushInput(1, {3, 7, 0}));
    EXPECT_EQ(notify->Read(buf.data(), buf.size(), &n, 1000, nullptr, nullptr, &interrupt),
              hid::IoStatus::Ok);
    EXPECT_EQ(buf[1], 7);
    EXPECT_EQ(notify->Read(buf.data(), buf.size(), &n, 1000, nullptr, nullptr, &interrupt),
              hid::IoStatus::Aborted);

    core::Event abort(true);
    abort.Set();
    ASSERT_TRUE(kb->PushInput(1, {3, 8, 0}));
    // A set abort wins over the queued report, which stays in the queue; once the interrupt is
    // reset, the next read takes it and the read after that times out.
    EXPECT_EQ(notify->Read(buf.data(), buf.size(), &n, 1000, &abort), hid::IoStatus::Aborted);
    interrupt.Reset();
    EXPECT_EQ(notify->Read(buf.data(), buf.size(), &n, 20, nullptr, nullptr, &interrupt),
              hid::IoStatus::Ok);
    EXPECT_EQ(buf[1], 8);
    EXPECT_EQ(notify->Read(buf.data(), buf.size(), &n, 20, nullptr, nullptr, &interrupt),
              hid::IoStatus::Timeout);
}
