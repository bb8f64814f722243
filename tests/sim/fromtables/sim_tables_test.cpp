// The simulated devices the program uses are made from the device tables: every interface row
// must be found by enumeration with the markers, usage page and usage the row gives, and every
// model answers as a device of its model: a keyboard holds the keys of its model's picture with
// their factory codes, the firmware is as new as the model's update program, and a devices file
// chooses its models by product id.
#include <gtest/gtest.h>
#include <json/json.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/hid/Hid.h"
#include "sim/Descriptors.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "sim/SimCommandProtocol.h"
#include "sim/SimHeadset.h"
#include "sim/fromtables/SimFromTables.h"
#include "tables/DeviceKeyTables.h"
#include "tables/DeviceTables.h"
#include "tests/sim/SimRequests.h"
#include "tests/support/TestEnv.h"

namespace {

bool Listed(const std::vector<hid::InterfaceInfo>& list, const HidInterfaceRecord& row) {
    for (const auto& i : list) {
        hid::PathParts p = hid::ParsePath(i.path);
        if (i.attributes.VendorID == row.VendorId && i.attributes.ProductID == row.ProductId &&
            p.vid == row.VendorId && p.pid == row.ProductId && p.hasMi &&
            p.mi == row.InterfaceNumber && p.col == row.Collection &&
            i.usagePage == row.UsagePage && i.usage == row.Usage) {
            return true;
        }
    }
    return false;
}

TEST(SimFromTables, EveryTableRowIsEnumeratedFromItsSimulatedDevice) {
    auto ids = simtables::TableDeviceIds();
    ASSERT_FALSE(ids.empty());
    for (const auto& [vid, pid] : ids) {
        auto bus = sim::SimBus::Create();
        auto dev = std::make_shared<sim::SimDevice>(simtables::SpecFromTable(vid, pid));
        std::string error;
        ASSERT_TRUE(bus->Plug(dev, -1, &error)) << std::hex << vid << ":" << pid << " " << error;
        std::vector<hid::InterfaceInfo> list;
        ASSERT_TRUE(bus->Enumerate(list));
        for (int i = 0; i < g_HidInterfaceTableCount; ++i) {
            const HidInterfaceRecord& row = g_HidInterfaceTable[i];
            if (row.VendorId == vid && row.ProductId == pid) {
                EXPECT_TRUE(Listed(list, row)) << "table row " << i;
            }
        }
    }
}

TEST(SimFromTables, EveryModelPlugsWithTheRowsOfItsInterfaces) {
    for (int m = 0; m < g_DeviceModelTableCount; ++m) {
        simtables::SimModel model = simtables::MakeModel(m);
        ASSERT_TRUE(model.wired || model.receiver) << "model " << m;
        auto bus = sim::SimBus::Create();
        std::vector<std::pair<WORD, WORD>> plugged;
        for (const auto& dev : {model.wired, model.receiver}) {
            if (dev) {
                ASSERT_TRUE(bus->Plug(dev));
                plugged.emplace_back(dev->Shape().vendorId, dev->Shape().productId);
            }
        }
        std::vector<hid::InterfaceInfo> list;
        ASSERT_TRUE(bus->Enumerate(list));
        // The model's own lookup key is among the plugged devices.
        const DeviceModelRecord& rec = g_DeviceModelTable[m];
        bool keyPlugged = false;
        for (const auto& p : plugged) {
            keyPlugged = keyPlugged || (p.first == rec.VendorId && p.second == rec.ProductId);
        }
        EXPECT_TRUE(keyPlugged) << "model " << m;
        for (int i = 0; i < g_HidInterfaceTableCount; ++i) {
            const HidInterfaceRecord& row = g_HidInterfaceTable[i];
            for (const auto& p : plugged) {
                if (row.VendorId == p.first && row.ProductId == p.second) {
                    EXPECT_TRUE(Listed(list, row)) << "model " << m << " table row " << i;
                }
            }
        }
    }
}

// The hand-made devices (the kinds of a devices file and of the lower layers' tests) carry the ids
// of table devices; each must still show every row the table gives for its ids.
TEST(SimFromTables, HandMadeDevicesShowTheRowsOfTheirIds) {
    struct Case {
        const char* name;
        sim::DeviceSpec shape;
    };
    const Case cases[] = {
        {"keyboard", sim::KeyboardSpec()},
        {"keyboard receiver", sim::ReceiverSpec()},
        {"mouse receiver", sim::MouseReceiverSpec()},
        {"mouse pad", sim::MousePadSpec()},
        {"headset", sim::HeadsetSpec()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bus = sim::SimBus::Create();
        ASSERT_TRUE(bus->Plug(std::make_shared<sim::SimDevice>(c.shape)));
        std::vector<hid::InterfaceInfo> list;
        ASSERT_TRUE(bus->Enumerate(list));
        int rows = 0;
        for (int i = 0; i < g_HidInterfaceTableCount; ++i) {
            const HidInterfaceRecord& row = g_HidInterfaceTable[i];
            if (row.VendorId == c.shape.vendorId && row.ProductId == c.shape.productId) {
                ++rows;
                EXPECT_TRUE(Listed(list, row)) << "table row " << i;
            }
        }
        EXPECT_GT(rows, 0) << "no table row has the device's ids";
    }
}

TEST(SimFromTables, TheHeadsetModelIsTheSimulatedHeadset) {
    int row = -1;
    for (int m = 0; m < g_DeviceModelTableCount && row < 0; ++m) {
        row = g_DeviceModelTable[m].DeviceIndex == 3 ? m : -1;
    }
    ASSERT_GE(row, 0);
    simtables::SimModel model = simtables::MakeModel(row);
    auto headset = std::dynamic_pointer_cast<sim::SimHeadset>(model.wired);
    ASSERT_TRUE(headset);
    EXPECT_FALSE(model.receiver);
    EXPECT_EQ(headset->DevicePtr(), model.memory);
    EXPECT_EQ(model.memory->Memory().settings[4], sim::kHeadsetOwnedByte4);
}

TEST(SimFromTables, OutOfRangeModelMakesNothing) {
    EXPECT_FALSE(simtables::MakeModel(-1).wired);
    EXPECT_FALSE(simtables::MakeModel(g_DeviceModelTableCount).receiver);
    EXPECT_TRUE(simtables::SpecFromTable(0x1234, 0x5678).interfaces.empty());
}

TEST(SimFromTables, DefaultDevicesCoverEveryDeviceKind) {
    auto bus = sim::SimBus::Create();
    std::string error;
    auto models = simtables::PlugDefaultDevices(*bus, &error);
    EXPECT_EQ(models.size(), 4u) << error;
    std::vector<hid::InterfaceInfo> list;
    ASSERT_TRUE(bus->Enumerate(list));
    bool kinds[4] = {};
    for (int m = 0; m < g_DeviceModelTableCount; ++m) {
        const DeviceModelRecord& rec = g_DeviceModelTable[m];
        for (const auto& i : list) {
            if (i.attributes.VendorID == rec.VendorId && i.attributes.ProductID == rec.ProductId &&
                rec.DeviceIndex >= 0 && rec.DeviceIndex < 4) {
                kinds[rec.DeviceIndex] = true;
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(kinds[k]) << "device kind " << k;
    }
}

// The key indices of the "key_N" buttons of one layout picture of a keyboard page of the skin.
std::set<int> PictureKeys(const wchar_t* pageXml, int picture) {
    pugi::xml_document doc;
    const std::filesystem::path file =
        testenv::SourceDir() / "resources" / "skin" / core::ToPath(pageXml);
    EXPECT_TRUE(doc.load_file(file.c_str())) << file;
    const std::string panel = "keyboard_device_key_light_" + std::to_string(picture);
    std::set<int> keys;
    for (pugi::xpath_node n : doc.select_nodes("//SelectPanel")) {
        if (panel != n.node().attribute("name").value()) {
            continue;
        }
        for (pugi::xml_node b : n.node().children("DeviceKeyButton")) {
            const std::string name = b.attribute("name").value();
            if (name.rfind("key_", 0) == 0) {
                keys.insert(std::stoi(name.substr(4)));
            }
        }
    }
    return keys;
}

std::vector<std::uint8_t> Entry(const std::vector<std::uint8_t>& table, int position) {
    return {table[position * 3], table[position * 3 + 1], table[position * 3 + 2]};
}

// With a folder, each default device keeps its memory there in a file named after it, whose
// memory the next set plugged from that folder starts from: the keyboard's key and polling rate
// (written inside a transaction, as the program writes them) and the mouse's settings. Without a
// folder the devices start from the factory and nothing is written.
TEST(SimFromTables, TheDefaultDevicesKeepTheirMemoryInTheFolderGiven) {
    testenv::TempXdg xdg;
    const std::filesystem::path folder = xdg.Root() / "kept" / "sim";
    using simrequests::Send;
    // The memory of the default set's model reached through a receiver of this product id.
    auto memoryOf = [](const std::vector<simtables::SimModel>& models, WORD receiverPid) {
        for (const simtables::SimModel& m : models) {
            if (m.receiver && m.receiver->Shape().productId == receiverPid) {
                return m.memory;
            }
        }
        return std::shared_ptr<sim::SimCommandDevice>();
    };
    const WORD keyboardReceiver = 187;
    const WORD mouseReceiver = 0x221D;
    const std::vector<std::uint8_t> playPause = {0x30, 0xCD, 0x00};
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        auto bus = sim::SimBus::Create();
        std::string error;
        const auto models = simtables::PlugDefaultDevices(*bus, &error, folder);
        ASSERT_EQ(models.size(), 4u) << error;
        auto keyboard = memoryOf(models, keyboardReceiver);
        auto mouse = memoryOf(models, mouseReceiver);
        ASSERT_TRUE(keyboard && mouse);
        const sim::SimCommandMemory kb = keyboard->Memory();
        if (run == 1) {
            EXPECT_NE(Entry(kb.keys, 5), playPause);
            Send(*keyboard, 0x01, 0, {});
            Send(*keyboard, 0x09, 15, playPause);
            Send(*keyboard, 0x06, 22, {0x01});
            Send(*keyboard, 0x02, 0, {});
            Send(*mouse, 0x06, 3, {0x5A});
        } else {
            EXPECT_EQ(Entry(kb.keys, 5), playPause);
            EXPECT_EQ(kb.settings[22], 0x01);
            EXPECT_EQ(mouse->Memory().settings[3], 0x5A);
        }
        bus->UnplugAll();
    }
    std::set<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(folder)) {
        names.insert(f.path().filename().string());
        std::string text;
        ASSERT_TRUE(core::ReadWholeFile(f.path(), text));
        Json::Value state;
        ASSERT_TRUE(Json::Reader().parse(text, state));
        EXPECT_EQ(f.path().filename().string(),
                  sim::MemoryFileName({state["kind"].asString(),
                                       static_cast<std::uint16_t>(state["vid"].asInt()),
                                       static_cast<std::uint16_t>(state["pid"].asInt())}));
    }
    EXPECT_EQ(names, (std::set<std::string>{"keyboard-3738-00ba.json", "mouse-320f-221d.json",
                                            "mousepad-320f-1004.json", "headset-0c76-1630.json"}));

    auto bus = sim::SimBus::Create();
    const auto models = simtables::PlugDefaultDevices(*bus);
    ASSERT_TRUE(memoryOf(models, keyboardReceiver));
    EXPECT_NE(Entry(memoryOf(models, keyboardReceiver)->Memory().keys, 5), playPause);
    EXPECT_TRUE(std::filesystem::is_empty(xdg.Root() / "state"));
    bus->UnplugAll();
}

// Every keyboard model holds exactly the keys its picture shows, each with its factory code, one
// LED per position; the full-size page's national pictures are told apart by product id.
TEST(SimFromTables, EveryKeyboardModelHoldsTheKeysOfItsPicture) {
    int keyboards = 0;
    std::set<std::vector<std::uint8_t>> layouts;
    for (int row = 0; row < g_DeviceModelTableCount; ++row) {
        if (g_DeviceModelTable[row].DeviceIndex != 0) {
            continue;
        }
        SCOPED_TRACE("model row " + std::to_string(row));
        ++keyboards;
        const int pid = g_DeviceModelTable[row].ProductId;
        const int picture = pid == 188 ? 1 : pid == 190 ? 2 : 0;
        const std::set<int> shown = PictureKeys(g_DevicePageTable[row].PageXml, picture);
        ASSERT_GT(shown.size(), 50u);
        const simtables::SimModel model = simtables::MakeModel(row);
        ASSERT_TRUE(model.memory);
        const sim::SimCommandMemory m = model.memory->Memory();
        const int positions = m.info[5];
        EXPECT_EQ(positions, static_cast<int>(shown.size()));
        std::set<int> held;
        std::set<int> leds;
        for (int p = 0; p < positions; ++p) {
            const auto entry = Entry(m.layout, p);
            for (int k = 0; k < KeyboardWireKeyCount; ++k) {
                const KeyCodeRecord& r = KeyboardDefaultKeyTable[k];
                if (!IsPlaceholderKeyRow(r) &&
                    entry == std::vector<std::uint8_t>{r.Kind, r.Value1, r.Value2}) {
                    held.insert(k);
                }
            }
            leds.insert(m.ledIndex[p]);
        }
        EXPECT_EQ(held, shown);
        EXPECT_EQ(static_cast<int>(leds.size()), positions);
        EXPECT_EQ(*leds.rbegin(), positions - 1) << "LEDs 0 to positions - 1";
        EXPECT_EQ(m.frame.size(), static_cast<std::size_t>(positions) * 3);
        EXPECT_EQ(m.keys, m.layout) << "factory assignments";
        EXPECT_EQ(m.info[6], 64) << "8 KiB of macro memory";
        layouts.insert(
            std::vector<std::uint8_t>(m.layout.begin(), m.layout.begin() + positions * 3));
    }
    EXPECT_EQ(keyboards, 21);
    // Full-size ANSI, ISO and JIS, tenkeyless and 75 % ANSI and ISO, compact ANSI and JIS.
    EXPECT_EQ(layouts.size(), 9u);
}

// A model reports the firmware of its newest update program, so the program offers no update; a
// device without one reports 0x0100.
TEST(SimFromTables, DevicesReportTheFirmwareOfTheirModelsUpdateProgram) {
    EXPECT_EQ(simtables::FirmwareVersionOf(0x3738, 186), 0x133);
    EXPECT_EQ(simtables::FirmwareVersionOf(0x3738, 187), 0x105);
    EXPECT_EQ(simtables::FirmwareVersionOf(0x320F, 0x1004), 0x0100);
    const simtables::SimModel model = simtables::MakeModel(1);
    ASSERT_TRUE(model.wired && model.receiver);
    EXPECT_EQ(model.wired->Shape().version, 0x133);
    EXPECT_EQ(model.receiver->Shape().version, 0x105);
    EXPECT_EQ(simtables::ModelRowOfIds(0x3738, 187), 1) << "a receiver shows its keyboard's model";
    EXPECT_EQ(simtables::ModelRowOfIds(0x320F, 0x221D), 0) << "the mouse behind its receiver";
    EXPECT_EQ(simtables::ModelRowOfIds(0x1234, 0x5678), -1);
}

// A devices file's entries become the models of their product ids, with memory areas and state
// files of their own; a receiver paired with a keyboard shares its memory; ids of no keyboard
// model give the first keyboard model's keys.
TEST(SimFromTables, DevicesFileEntriesAreTheModelsOfTheirProductIds) {
    simtables::RegisterModelDeviceFactories();
    testenv::TempXdg xdg;
    const std::filesystem::path devices = xdg.Root() / "devices.json";
    ASSERT_TRUE(core::WriteFileAtomic(devices, R"({"devices": [
        {"model": "keyboard", "pid": 192, "pair": "t52", "port": 1, "state_file": "t52.json"},
        {"model": "receiver", "pid": 193, "pair": "t52", "port": 2},
        {"model": "keyboard", "pid": 201, "port": 3, "version": 256,
         "memory": {"settings": "00010203"}},
        {"model": "keyboard", "pid": 999, "port": 4},
        {"model": "mouse_receiver", "port": 5},
        {"model": "mousepad", "port": 6, "state_file": "pad.json"},
        {"model": "headset", "port": 7, "state_file": "headset.json"}]})"));
    auto bus = sim::SimBus::Create();
    std::string error;
    ASSERT_TRUE(sim::LoadDevicesFile(*bus, devices.string(), &error)) << error;
    std::map<int, std::shared_ptr<sim::SimDevice>> at;
    for (const auto& d : bus->Devices()) {
        at[bus->PortOf(d)] = d;
    }
    ASSERT_EQ(at.size(), 7u);
    auto memoryOf = [&at](int port) {
        auto hid = std::dynamic_pointer_cast<sim::SimCommandHidDevice>(at[port]);
        EXPECT_TRUE(hid) << port;
        auto* receiver = dynamic_cast<sim::SimCommandReceiver*>(&hid->Port());
        return receiver != nullptr ? receiver->Device().get()
                                   : dynamic_cast<sim::SimCommandDevice*>(&hid->Port());
    };
    auto layoutOf = [](int row) {
        return sim::KeyboardModelMemory(simtables::KeyboardSpecOf(row)).layout;
    };
    const int t52 = simtables::ModelRowOfIds(0x3738, 192);
    const int t59 = simtables::ModelRowOfIds(0x3738, 201);
    ASSERT_GE(t52, 0);
    ASSERT_GE(t59, 0);
    EXPECT_EQ(memoryOf(1)->Memory().layout, layoutOf(t52));
    EXPECT_EQ(memoryOf(1), memoryOf(2)) << "the receiver talks to its keyboard";
    EXPECT_EQ(memoryOf(3)->Memory().layout, layoutOf(t59));
    EXPECT_NE(layoutOf(t52), layoutOf(t59));
    EXPECT_EQ(memoryOf(3)->Memory().settings[3], 3) << "a memory area of its own";
    EXPECT_EQ(memoryOf(4)->Memory().layout, layoutOf(1));
    EXPECT_EQ(at[1]->Shape().version, simtables::FirmwareVersionOf(0x3738, 192));
    EXPECT_EQ(at[3]->Shape().version, 256) << "a version given stays";
    EXPECT_EQ(memoryOf(5)->Memory().info[5], MouseDefaultKeyCount);
    // State files named without a folder lie beside the devices file; the headset keeps one too.
    for (const char* name : {"t52.json", "pad.json", "headset.json"}) {
        std::string text;
        ASSERT_TRUE(core::ReadWholeFile(xdg.Root() / name, text)) << name;
        Json::Value state;
        ASSERT_TRUE(Json::Reader().parse(text, state)) << name;
        EXPECT_FALSE(state["settings"].asString().empty()) << name;
    }
}

// A receiver of a devices file may take its time to find the device behind it: its first
// "late_link_replies" answers to a link query come "link_reply_ms" late (from the port's timer
// thread, not before the query returns), the later ones at once; a receiver without
// "link_reply_ms" answers at once, and other requests pass as ever.
TEST(SimFromTables, DevicesFileReceiversAnswerTheirLinkQueriesAsLateAsTheFileSays) {
    simtables::RegisterModelDeviceFactories();
    auto bus = sim::SimBus::Create();
    std::string error;
    ASSERT_TRUE(sim::LoadDevicesJson(*bus, R"({"devices": [
        {"model": "mouse_receiver", "port": 1, "link_reply_ms": 300, "late_link_replies": 2},
        {"model": "receiver", "port": 2},
        {"model": "receiver", "pid": 193, "port": 3, "link_reply_ms": 300}]})",
                                     &error))
        << error;
    std::map<int, std::shared_ptr<sim::SimCommandHidDevice>> at;
    for (const auto& d : bus->Devices()) {
        at[bus->PortOf(d)] = std::dynamic_pointer_cast<sim::SimCommandHidDevice>(d);
    }
    ASSERT_EQ(at.size(), 3u);
    struct Got {
        std::mutex mutex;
        std::vector<sim::CommandBytes> replies;
    };
    // Sends a request to the port's command collection; whether its reply came before the send
    // returned, and else whether it came at all (within a bound that tells a hang).
    auto ask = [](sim::SimCommandPort& port, std::uint8_t opcode, bool* atOnce) {
        auto got = std::make_shared<Got>();
        port.SetInputSink([got](const std::uint8_t* d, std::size_t n) {
            sim::CommandBytes r{};
            std::memcpy(r.data(), d, std::min(n, r.size()));
            std::lock_guard<std::mutex> lock(got->mutex);
            got->replies.push_back(r);
        });
        sim::CommandBytes request{};
        request[0] = 0x04;
        request[3] = opcode;
        request[4] = opcode == 0xAA ? 0 : 6;
        sim::SealReport(request);
        port.OnOutputReport(request.data(), request.size());
        auto count = [&got] {
            std::lock_guard<std::mutex> lock(got->mutex);
            return got->replies.size();
        };
        *atOnce = count() > 0;
        for (int i = 0; i < 600 && count() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        port.WaitIdle();
        std::lock_guard<std::mutex> lock(got->mutex);
        return got->replies.empty() ? sim::CommandBytes{} : got->replies.front();
    };
    struct Case {
        int port;
        std::vector<bool> linkAtOnce;  // query by query
    };
    const Case cases[] = {
        {1, {false, false, true, true}},
        {2, {true, true}},
        {3, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        ASSERT_TRUE(at[c.port]);
        sim::SimCommandPort& port = at[c.port]->Port();
        for (std::size_t q = 0; q < c.linkAtOnce.size(); ++q) {
            bool atOnce = false;
            const sim::CommandBytes reply = ask(port, 0xAA, &atOnce);
            EXPECT_EQ(atOnce, c.linkAtOnce[q]) << "link query " << q;
            EXPECT_EQ(reply[3], 0xAA) << "link query " << q;
            EXPECT_EQ(reply[8], 0xFF) << "link query " << q << ": linked";
        }
        // The device's own requests still pass at once (the power record).
        bool atOnce = false;
        EXPECT_EQ(ask(port, 0x1A, &atOnce)[3], 0x1A);
        EXPECT_TRUE(atOnce);
    }
}

}  // namespace
