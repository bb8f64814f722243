// A simulated device keeps its memory in its state file between runs, as a device keeps its own
// memory while unplugged: a second run starts from what the host wrote in the first; a file that
// does not hold the device's memory is kept aside, never written over unread, the device starts
// from its factory memory and one diagnostic line says so. The file follows the host's writes
// outside a transaction at once and those inside one when it ends; in a devices file the state
// file wins over the entry's "memory", which only makes the first start.
#include "sim/SimMemoryFile.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/FileIo.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "sim/SimCommandProtocol.h"
#include "tests/sim/SimRequests.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/PlantedLink.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const sim::SimMemoryOwner kKeyboard{"keyboard", 0x3738, 186};

using simrequests::Request;
using simrequests::Send;

std::string ReadText(const fs::path& file) {
    std::string text;
    core::ReadWholeFile(file, text);
    return text;
}

Json::Value ReadJson(const fs::path& file) {
    Json::Value root;
    Json::Reader().parse(ReadText(file), root);
    return root;
}

Bytes Area(const Json::Value& state, const char* name) {
    Bytes out;
    const std::string hex = state[name].asString();
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A keyboard of factory memory that keeps it in file.
std::shared_ptr<sim::SimCommandDevice> KeptKeyboard(const fs::path& file, bool* taken = nullptr) {
    auto device = std::make_shared<sim::SimCommandDevice>(sim::SimCommandMemory::Keyboard());
    const bool fromFile = sim::KeepMemoryInFile(device, file, kKeyboard);
    if (taken != nullptr) {
        *taken = fromFile;
    }
    return device;
}

// Two runs of one keyboard: what the host wrote in the first, a key outside a transaction and a
// settings byte inside one, is the memory of the second, which starts quietly and leaves the
// file as it found it. Inside a transaction the file waits for its end.
TEST(SimMemoryFile, ASecondRunStartsFromWhatTheHostWroteInTheFirst) {
    testenv::TempXdg xdg;
    const fs::path file = xdg.Root() / "keyboard.json";
    const sim::SimCommandMemory factory = sim::SimCommandMemory::Keyboard();
    {
        bool taken = true;
        auto device = KeptKeyboard(file, &taken);
        EXPECT_FALSE(taken) << "there was no file to start from";
        // Written at once: the memory the device starts with, and whose it is.
        const Json::Value first = ReadJson(file);
        EXPECT_EQ(first["kind"].asString(), "keyboard");
        EXPECT_EQ(first["vid"].asInt(), 0x3738);
        EXPECT_EQ(first["pid"].asInt(), 186);
        EXPECT_EQ(Area(first, "keys"), factory.keys);

        Send(*device, 0x09, 3, {0x30, 0xCD, 0x00});
        const Bytes keys = Area(ReadJson(file), "keys");
        EXPECT_EQ(Bytes(keys.begin() + 3, keys.begin() + 6), (Bytes{0x30, 0xCD, 0x00}))
            << "a write outside a transaction is kept at once";

        Send(*device, 0x01);
        Send(*device, 0x06, 22, {0x01});
        EXPECT_EQ(Area(ReadJson(file), "settings")[22], factory.settings[22])
            << "the file waits for the transaction's end";
        Send(*device, 0x02);
        EXPECT_EQ(Area(ReadJson(file), "settings")[22], 0x01);
    }
    const std::string kept = ReadText(file);
    testenv::DebugCapture log;
    bool taken = false;
    auto device = KeptKeyboard(file, &taken);
    EXPECT_TRUE(taken);
    const sim::SimCommandMemory m = device->Memory();
    EXPECT_EQ(Bytes(m.keys.begin() + 3, m.keys.begin() + 6), (Bytes{0x30, 0xCD, 0x00}));
    EXPECT_EQ(m.settings[22], 0x01);
    EXPECT_EQ(m.layout, factory.layout);
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(ReadText(file), kept);
    EXPECT_FALSE(fs::exists(file.string() + ".bad"));
    // A transaction that wrote nothing writes nothing.
    fs::remove(file);
    Send(*device, 0x01);
    Send(*device, 0x05, 0, {});
    Send(*device, 0x02);
    EXPECT_FALSE(fs::exists(file));
}

// A file that is not this keyboard's memory is kept aside whole as "<file>.bad"; the keyboard
// starts from its factory memory, which the file then holds, says so in one line naming the file,
// and keeps what the host writes from then on.
TEST(SimMemoryFile, AFileThatIsNotTheDevicesMemoryIsKeptAsideAndTheFactoryMemoryStarts) {
    testenv::TempXdg xdg;
    const sim::SimCommandMemory factory = sim::SimCommandMemory::Keyboard();
    // A good file of this keyboard, with a changed key, for the cases to spoil.
    Json::Value good;
    {
        const fs::path file = xdg.Root() / "good.json";
        auto device = KeptKeyboard(file);
        Send(*device, 0x09, 0, {0x30, 0xCD, 0x00});
        good = ReadJson(file);
    }
    auto edited = [&good](const std::function<void(Json::Value&)>& edit) {
        Json::Value v = good;
        edit(v);
        return Json::FastWriter().write(v);
    };
    struct Case {
        const char* name;
        std::string text;
        const char* why;  // in the line
    };
    const Case cases[] = {
        {"cut short", edited([](Json::Value&) {}).substr(0, 200), "not a JSON object"},
        {"empty", "", "not a JSON object"},
        {"an array", "[1, 2]", "not a JSON object"},
        {"another kind of device", edited([](Json::Value& v) { v["kind"] = "mouse"; }),
         "not hold this device's memory"},
        {"another product", edited([](Json::Value& v) { v["pid"] = 188; }),
         "not hold this device's memory"},
        {"no ids (an older file)", edited([](Json::Value& v) {
             v.removeMember("kind");
             v.removeMember("vid");
             v.removeMember("pid");
         }),
         "not hold this device's memory"},
        {"a key table of another size",
         edited([](Json::Value& v) { v["keys"] = v["keys"].asString().substr(6); }),
         "\"keys\" holds"},
        {"a key table that is not hexadecimal",
         edited([](Json::Value& v) { v["keys"] = "ZZ" + v["keys"].asString().substr(2); }),
         "\"keys\" is not hexadecimal"},
        {"no recoil data", edited([](Json::Value& v) { v.removeMember("shoot"); }),
         "\"shoot\" is not hexadecimal"},
        {"another key layout",
         edited([](Json::Value& v) { v["layout"] = "FF" + v["layout"].asString().substr(2); }),
         "key layout"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = xdg.Root() / ("state" + std::to_string(++n) + ".json");
        ASSERT_TRUE(core::WriteFileAtomic(file, c.text));
        testenv::DebugCapture log;
        bool taken = true;
        auto device = KeptKeyboard(file, &taken);
        EXPECT_FALSE(taken);
        EXPECT_EQ(device->Memory().keys, factory.keys);
        EXPECT_EQ(device->Memory().settings, factory.settings);
        EXPECT_EQ(ReadText(file.string() + ".bad"), c.text) << "the copy kept aside";
        EXPECT_EQ(Area(ReadJson(file), "keys"), factory.keys);
        EXPECT_EQ(Lines(log.Text()), 1u) << log.Text();
        EXPECT_NE(log.Text().find(file.string() + " not taken"), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find(c.why), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find("factory memory"), std::string::npos) << log.Text();
        Send(*device, 0x09, 0, {0x30, 0xCD, 0x00});
        EXPECT_EQ(Area(ReadJson(file), "keys")[1], 0xCD) << "the file follows the host again";
    }
}

// What is not a file (a folder in its place) cannot be copied aside: it is neither read nor
// written over; the keyboard runs on its factory memory and says once that it keeps nothing.
TEST(SimMemoryFile, WhatCannotBeKeptAsideIsLeftAsItIs) {
    testenv::TempXdg xdg;
    const fs::path file = xdg.Root() / "keyboard.json";
    fs::create_directories(file / "inside");
    testenv::DebugCapture log;
    bool taken = true;
    auto device = KeptKeyboard(file, &taken);
    EXPECT_FALSE(taken);
    Send(*device, 0x09, 0, {0x30, 0xCD, 0x00});
    EXPECT_EQ(device->Memory().keys[1], 0xCD);
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    EXPECT_FALSE(fs::exists(file.string() + ".bad"));
    EXPECT_EQ(Lines(log.Text()), 1u) << log.Text();
    EXPECT_NE(log.Text().find("keeps nothing"), std::string::npos) << log.Text();
}

// A state file that is a link is set aside as the link itself, in the one line that says the file
// was not taken; what it points to is not copied, and the memory is kept in a file of its own.
TEST(SimMemoryFile, AStateFileThatIsALinkIsSetAsideItself) {
    for (const testenv::LinkKind& kind : testenv::kLinkKinds) {
        SCOPED_TRACE(kind.name);
        testenv::TempXdg xdg;
        const fs::path folder = xdg.Root() / "sim";
        fs::create_directories(folder);
        const fs::path file = folder / "keyboard.json";
        testenv::PlantedLink link(file, kind.target, xdg.Root() / "elsewhere");
        testenv::DebugCapture log;
        auto device = KeptKeyboard(file);
        EXPECT_EQ(device->Memory().keys, sim::SimCommandMemory::Keyboard().keys);
        Send(*device, 0x09, 0, {0x30, 0xCD, 0x00});
        EXPECT_EQ(Area(ReadJson(file), "keys")[1], 0xCD) << "the file follows the host";
        link.ExpectOwnFileAt();
        link.ExpectKeptAsideUnfollowed(folder);
        if (kind.target != testenv::LinkTarget::Nothing) {
            EXPECT_EQ(Lines(log.Text()), 1u) << log.Text();
            EXPECT_NE(log.Text().find("kept aside as " + file.string() + ".bad"), std::string::npos)
                << log.Text();
        }
    }
}

// A devices-file entry's "memory" makes the first start; from then on the state file is the
// device's memory and wins over it, for a keyboard and the receiver that shares its memory as for
// the pad. The state file of another entry's device is not taken.
TEST(SimMemoryFile, InADevicesFileTheStateFileWinsOverTheEntrysMemory) {
    sim::RegisterCommandDeviceFactories();
    testenv::TempXdg xdg;
    const std::string json = R"({"devices": [
        {"model": "keyboard", "pair": "kb", "port": 1, "state_file": "kb.json",
         "memory": {"settings": "0102030405060708"}},
        {"model": "receiver", "pair": "kb", "port": 2},
        {"model": "mousepad", "port": 3, "state_file": "pad.json"}]})";
    auto deviceAt = [](sim::SimBus& bus, int port) -> sim::SimCommandHidDevice* {
        for (const auto& d : bus.Devices()) {
            if (bus.PortOf(d) == port) {
                return dynamic_cast<sim::SimCommandHidDevice*>(d.get());
            }
        }
        return nullptr;
    };
    // The memory behind a port: the device's own, or the one a receiver passes requests to.
    auto memoryAt = [&deviceAt](sim::SimBus& bus, int port) -> sim::SimCommandDevice* {
        sim::SimCommandHidDevice* hid = deviceAt(bus, port);
        if (hid == nullptr) {
            return nullptr;
        }
        if (auto* receiver = dynamic_cast<sim::SimCommandReceiver*>(&hid->Port())) {
            return receiver->Device().get();
        }
        return dynamic_cast<sim::SimCommandDevice*>(&hid->Port());
    };
    const Bytes padFactory = sim::SimCommandMemory::MousePad().settings;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        auto bus = sim::SimBus::Create();
        std::string error;
        ASSERT_TRUE(sim::LoadDevicesJson(*bus, json, &error, xdg.Root())) << error;
        sim::SimCommandDevice* keyboard = memoryAt(*bus, 1);
        sim::SimCommandDevice* pad = memoryAt(*bus, 3);
        ASSERT_NE(keyboard, nullptr);
        ASSERT_NE(pad, nullptr);
        EXPECT_EQ(memoryAt(*bus, 2), keyboard);
        if (run == 1) {
            EXPECT_EQ(keyboard->Memory().settings, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
            // Through the receiver, as a host reaches a keyboard on the air.
            const sim::CommandBytes write = Request(0x06, 6, {0xAB, 0xCD});
            deviceAt(*bus, 2)->Port().OnOutputReport(write.data(), write.size());
            Send(*pad, 0x06, 1, {0x77});
        } else {
            EXPECT_EQ(keyboard->Memory().settings, (Bytes{1, 2, 3, 4, 5, 6, 0xAB, 0xCD}));
            EXPECT_EQ(pad->Memory().settings[1], 0x77);
        }
        bus->UnplugAll();
    }
    // The pad's file named by the keyboard's entry: another device's memory, kept aside.
    testenv::DebugCapture log;
    auto bus = sim::SimBus::Create();
    std::string error;
    ASSERT_TRUE(sim::LoadDevicesJson(
        *bus, R"({"devices": [{"model": "keyboard", "port": 1, "state_file": "pad.json"}]})",
        &error, xdg.Root()))
        << error;
    EXPECT_EQ(memoryAt(*bus, 1)->Memory().keys, sim::SimCommandMemory::Keyboard().keys);
    EXPECT_EQ(Lines(log.Text()), 1u) << log.Text();
    EXPECT_EQ(Area(ReadJson(xdg.Root() / "pad.json.bad"), "settings")[1], 0x77);
    EXPECT_EQ(Area(ReadJson(xdg.Root() / "pad.json.bad"), "settings").size(), padFactory.size());
    bus->UnplugAll();
}

// The default set's folder: $XDG_STATE_HOME when it is an absolute path, else ~/.local/state,
// each with the product's folder and "sim"; nothing without either.
TEST(SimMemoryFile, TheDefaultFolderIsTheUsersStateFolder) {
    testenv::TempXdg xdg;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    const std::string state = (xdg.Root() / "state").string();
    const std::string home = (xdg.Root() / "home").string();
    struct Case {
        const char* xdgState;  // null: unset
        const char* home;
        std::string want;
    };
    const Case cases[] = {
        {state.c_str(), home.c_str(), state + "/VANTREL Keyboards RQ/sim"},
        {nullptr, home.c_str(), home + "/.local/state/VANTREL Keyboards RQ/sim"},
        {"relative/state", home.c_str(), home + "/.local/state/VANTREL Keyboards RQ/sim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdgState != nullptr ? c.xdgState : "(unset)");
        if (c.xdgState != nullptr) {
            setenv("XDG_STATE_HOME", c.xdgState, 1);
        } else {
            unsetenv("XDG_STATE_HOME");
        }
        setenv("HOME", c.home, 1);
        EXPECT_EQ(sim::DefaultMemoryFolder().string(), c.want);
        EXPECT_FALSE(fs::exists(sim::DefaultMemoryFolder())) << "nothing is made";
    }
    if (oldHome != nullptr) {
        setenv("HOME", savedHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
    EXPECT_EQ(sim::MemoryFileName({"mouse", 0x320F, 0x221D}), "mouse-320f-221d.json");
}

}  // namespace
