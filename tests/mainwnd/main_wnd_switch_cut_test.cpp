// A profile switch cut short, on the window's own keyboard (on its cable and behind its receiver),
// mouse, mouse pad and headset, connected to simulated devices. Each device has two profiles that
// differ in what a connection or a settings read takes back from the device (a keyboard's key 7,
// brightness, red and custom colours, a mouse's back button, brightness and red, a pad's and a
// headset's brightness and red). The switch from the second profile to the first is cut short on
// every path a user meets: the device pulled (or out of reach, or its receiver pulled) while the
// settings write or the key table waits for its reply, then plugged back (refusing every write at
// first, or not), back in reach, or found by a new start; the settings and colours refused and
// then changed on the device itself; the program killed as each part of the switch begins and
// ends; a profile deleted and the program killed before its neighbour was applied. After each,
// every profile's file holds its own parts, the device holds what the selected profile says, and
// the selected profile's file no longer says the device's state is unknown.
#include <gtest/gtest.h>

#include "tests/mainwnd/SwitchFixture.h"

namespace mainwndtest {
namespace {

using namespace switching;

class SwitchCut : public SwitchFixture {
public:
    void SetUp() override {
        SwitchFixture::SetUp();
        if (!HasFatalFailure()) {
            ASSERT_NO_FATAL_FAILURE(Prepare());
        }
    }

    // The first profile as the start made it; the second a copy with other keys and another
    // light, written to the device. Each applied once and connected once, so that its file holds
    // what a connection takes back; then the second is selected again.
    void Prepare() {
        pages::CDeviceProfileUI* bar = Bar();
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->GetProfileCount(), 1u);
        ids_[0] = bar->GetSelectedProfileId().ToUtf8();
        auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(dev_);
        if (kb != nullptr) {
            // Both profiles in the custom light mode, whose colours a switch writes and a
            // connection reads back.
            MakeCurrent(kb);
            kb->GetLightPage()->SetMode(kCustomLightMode);
            wnd_->OnLightModeSelected();
            ASSERT_EQ(kb->GetLightInfo().SelectItem, kCustomLightMode);
        }
        ASSERT_EQ(bar->CopyProfile(), pages::CDeviceProfileUI::AddResult::Added);
        ASSERT_EQ(bar->GetProfileCount(), 2u);
        ids_[1] = bar->ProfileIdAt(1).ToUtf8();
        ASSERT_NO_FATAL_FAILURE(Choose(1));
        ASSERT_TRUE(told_.empty());
        if (HasKeys()) {
            std::vector<KeyAssignmentEntry> keys =
                Keyboard() ? static_cast<CQuenmarkKeyboardDevice*>(dev_)->GetKeyMap()
                           : static_cast<CQuenmarkMouseDevice*>(dev_)->GetKeyMap();
            if (Keyboard()) {
                keys[kKeyboardKey].Current = keys[kKeyboardKey + 1].Default;
            } else {
                keys[kMouseButton].Current = kPlay;
            }
            const devices::KeyTableWrite w =
                Keyboard() ? static_cast<CQuenmarkKeyboardDevice*>(dev_)->WriteKeyList(0, keys)
                           : static_cast<CQuenmarkMouseDevice*>(dev_)->WriteKeyList(0, keys);
            ASSERT_TRUE(w.Whole());
        }
        LightInfo light = LightOf(dev_);
        light.Light = static_cast<BYTE>(light.Light == 1 ? 3 : 1);
        light.Red = static_cast<BYTE>(light.Red == 0x40 ? 0x80 : 0x40);
        dev_->SetLightInfo(light);
        ASSERT_EQ(
            dev_->WriteDeviceSettings(0, 0, 1, mainwnd::ScreenWidth(), mainwnd::ScreenHeight()),
            cmd::kResultOk);
        dev_->SaveProfile();
        if (kb != nullptr) {
            std::vector<LedColor> leds = kb->Profile().GetLightColorInfo(0, kb->GetLedCount());
            ASSERT_FALSE(leds.empty());
            leds[0] = LedColor{0x12, 0x34, 0x56, 0xFF};
            kb->Profile().SetLightColorInfo(leds, 0);
            kb->SaveProfile();
            ASSERT_EQ(kb->WriteCustomLightColours(), cmd::kResultOk);
        }
        for (int i : {1, 0}) {
            if (i == 0) {
                ASSERT_NO_FATAL_FAILURE(Choose(0));
                ASSERT_TRUE(told_.empty());
            }
            ASSERT_TRUE(bus_->Unplug(hid_));
            ASSERT_NO_FATAL_FAILURE(Back(Leave::Pulled));
            held_[i] = Held();
            parts_[i] = Parts(i);
        }
        ASSERT_NE(held_[0], held_[1]);
        ASSERT_NE(parts_[0], parts_[1]);
        ASSERT_NO_FATAL_FAILURE(FromTheSecond());
    }
    // The second profile selected and held, as every case starts.
    void FromTheSecond() {
        if (Selected() != 1) {
            ASSERT_NO_FATAL_FAILURE(Choose(1));
            ASSERT_TRUE(told_.empty());
        }
        ASSERT_EQ(Held(), held_[1]);
    }
};

// The device leaves while the switch waits for the reply of its settings write (or, a key device,
// of its key table's second chunk: the settings taken), then comes back: plugged in again, back
// in reach, or found by a new start.
TEST_P(SwitchCut, ADeviceThatLeavesInTheSwitchGetsTheNewProfileWholeWhenItComesBack) {
    struct Row {
        const char* what;
        Leave how;
        int opcode;
        bool newStart;
        // Back, it refuses the profile its connection writes (it is plugged again afterwards).
        bool refusing = false;
    };
    std::vector<Row> rows = {
        {"pulled in the settings write, plugged back", Leave::Pulled, cmd::kOpWriteConfig, false},
        {"pulled in the settings write, a new start", Leave::Pulled, cmd::kOpWriteConfig, true},
        {"pulled in the settings write, plugged back refusing every write, plugged again",
         Leave::Pulled, cmd::kOpWriteConfig, false, true},
    };
    if (HasKeys()) {
        rows.push_back({"pulled in the key table, plugged back", Leave::Pulled,
                        cmd::kOpWriteKeyAssignments, false});
    }
    if (Receiver()) {
        rows.push_back({"out of reach in the settings write, back in reach", Leave::OutOfReach,
                        cmd::kOpWriteConfig, false});
        rows.push_back({"out of reach in the settings write, a new start", Leave::OutOfReach,
                        cmd::kOpWriteConfig, true});
        rows.push_back({"out of reach in the key table, back in reach", Leave::OutOfReach,
                        cmd::kOpWriteKeyAssignments, false});
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_NO_FATAL_FAILURE(FromTheSecond());
        const int chunks = dev_->CommandChannel().TableSize() /
                           std::max<int>(1, dev_->CommandChannel().ChunkSize());
        const int skip = r.opcode == cmd::kOpWriteKeyAssignments && chunks > 1 ? 1 : 0;
        ASSERT_NO_FATAL_FAILURE(LeaveAt(r.how, r.opcode, skip));
        ASSERT_NO_FATAL_FAILURE(Choose(0));
        EXPECT_FALSE(told_.empty()) << "the switch says what the device did not take";
        EXPECT_EQ(Selected(), 0);
        if (r.newStart) {
            memory_->WaitIdle();
            FirstPort().WaitIdle();
            FirstPort().ClearFaults();
            ASSERT_NO_FATAL_FAILURE(Restart([&] {
                if (r.how == Leave::OutOfReach) {
                    pair_.Receiver().SetLinked(true);
                } else {
                    ASSERT_TRUE(bus_->Plug(hid_));
                }
            }));
        } else {
            ASSERT_NO_FATAL_FAILURE(Back(r.how, r.refusing));
        }
        if (r.refusing) {
            // The connection could not give it the profile, and says so once, naming the device
            // and the profile.
            EXPECT_EQ(told_, (std::vector<std::wstring>{NotOnDeviceNotice(dev_)}));
            // Nothing it holds was read into one.
            for (int i : {0, 1}) {
                EXPECT_EQ(Parts(i), parts_[i]) << "profile " << i << " took another's parts";
            }
            EXPECT_EQ(Parts(-1), parts_[0]) << "the page shows another profile's parts";
            EXPECT_FALSE(dev_->HoldsProfile());
            EXPECT_TRUE(Entry(0).isMember("KeysUnknown"));
            memory_->ClearFaults();
            ASSERT_TRUE(bus_->Unplug(hid_));
            ASSERT_NO_FATAL_FAILURE(Back(Leave::Pulled));
        }
        ExpectEachProfileHeldWhereItBelongs();
    }
}

// The device refuses the switch's settings write (a keyboard its custom colours too) and stays:
// the profile applied takes nothing the device still holds of the other one. Then it changes its
// settings itself and says so: the window's read takes nothing of it into the profile, whose device
// state is unknown. A new start gives the device the profile whole.
TEST_P(SwitchCut, ASettingsReadAfterARefusedSwitchTakesNothingIntoTheProfile) {
    memory_->InjectFault(sim::SimCommandFault::StatusError, 1, cmd::kOpWriteConfig);
    memory_->InjectFault(sim::SimCommandFault::StatusError, 1, cmd::kOpWriteKeyColors);
    ASSERT_NO_FATAL_FAILURE(Choose(0));
    memory_->ClearFaults();
    EXPECT_FALSE(told_.empty());
    EXPECT_FALSE(dev_->HoldsProfile());
    EXPECT_EQ(Parts(-1), parts_[0]) << "the page shows another profile's parts";
    if (GetParam() != Kind::Headset) {
        ASSERT_NO_FATAL_FAILURE(ChangedOnTheDevice());
    }
    if (GetParam() == Kind::Mouse) {
        // The mouse's own button moved it to another resolution stage.
        const int stage =
            (parts_[0]["DPIStages"]["StageActive"].asInt() + 1) % devices::kMouseStages;
        ASSERT_NO_FATAL_FAILURE(Notice([this, stage] {
            std::static_pointer_cast<sim::SimCommandHidDevice>(hid_)->Notify(
                static_cast<std::uint16_t>(0x1100 | (stage << 4)));
        }));
    }
    for (int i : {0, 1}) {
        EXPECT_EQ(Parts(i), parts_[i]) << "profile " << i << " took another's parts";
    }
    EXPECT_EQ(Parts(-1), parts_[0]) << "the page shows another profile's parts";
    // Nor into the light state the page shows and the next change of it saves.
    CBasicProfiledata first;
    first.SetDeviceIndex(0);
    first.LoadProfile(dev_->GetUserDataDir() + CDuiString::FromUtf8(ids_[0]) + L".Json");
    EXPECT_EQ(dev_->GetLightInfo().Red, first.GetLightInfo().Red);
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectEachProfileHeldWhereItBelongs();
}

// The program killed in a switch the device takes whole: before and after the first write of
// each part of the profile the device takes (its settings, its macros, its key table, its
// colours), after the last write of each part, and at the switch's end (a moment that leaves the
// same files and device memory as one before it once). A new start on the profile files of that
// moment, with the device holding what it held then.
TEST_P(SwitchCut, AProgramKilledAnywhereInTheSwitchLeavesEachProfileItsOwn) {
    const std::filesystem::path folder = core::ToPath(dev_->GetUserDataDir());
    struct Write {
        std::string part;  // the memory the write changed
        std::shared_ptr<FolderAt> files;
        sim::SimCommandMemory before, after;
    };
    std::mutex lock;
    std::vector<Write> writes;
    sim::SimCommandMemory last = memory_->Memory();
    memory_->SetWriteListener(
        [&](const sim::SimCommandMemory& m, sim::SimCommandDevice::MemoryEvent event) {
            if (event != sim::SimCommandDevice::MemoryEvent::Written) {
                return;
            }
            std::lock_guard<std::mutex> hold(lock);
            Write w;
            w.part = m.settings != last.settings ? "settings"
                     : m.keys != last.keys       ? "key table"
                     : m.macros != last.macros   ? "macros"
                     : m.colours != last.colours ? "colours"
                     : writes.empty()            ? "nothing"
                                                 : writes.back().part;
            w.files = std::make_shared<FolderAt>(
                folder, xdg_.Root() / ("killed-" + std::to_string(writes.size())));
            w.before = last;
            w.after = m;
            last = m;
            writes.push_back(std::move(w));
        });
    FilesPutInPlace put(folder);
    ASSERT_NO_FATAL_FAILURE(Choose(0));
    memory_->SetWriteListener(nullptr);
    ASSERT_TRUE(told_.empty());
    ASSERT_FALSE(writes.empty());
    // Killed between the two, a program would leave the list selecting a profile whose file
    // does not say the device may hold another one.
    EXPECT_TRUE(put.Before(ids_[0] + ".Json", "ProfileList.ini"))
        << "the selection named the profile before its file was marked";
    struct Point {
        std::string what;
        std::shared_ptr<FolderAt> files;
        sim::SimCommandMemory memory;
    };
    std::vector<Point> points;
    for (std::size_t n = 0; n < writes.size(); ++n) {
        const Write& w = writes[n];
        if (n == 0 || writes[n - 1].part != w.part) {
            points.push_back({"before the first write of the " + w.part, w.files, w.before});
            points.push_back({"after the first write of the " + w.part, w.files, w.after});
        }
        if (n > 0 && (n + 1 == writes.size() || writes[n + 1].part != w.part) &&
            writes[n - 1].part == w.part) {
            points.push_back({"after the last write of the " + w.part, w.files, w.after});
        }
    }
    points.push_back({"at the switch's end",
                      std::make_shared<FolderAt>(folder, xdg_.Root() / "killed-at-the-end"),
                      memory_->Memory()});
    // A moment whose files and device memory are those of a moment before starts the same way.
    auto same = [](const Point& a, const Point& b) {
        return a.files->Contents() == b.files->Contents() &&
               a.memory.settings == b.memory.settings && a.memory.keys == b.memory.keys &&
               a.memory.macros == b.memory.macros && a.memory.colours == b.memory.colours;
    };
    for (std::size_t n = 0; n < points.size(); ++n) {
        const Point& p = points[n];
        if (std::any_of(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n),
                        [&](const Point& q) { return same(p, q); })) {
            continue;
        }
        SCOPED_TRACE(p.what);
        ASSERT_NO_FATAL_FAILURE(Restart([&] {
            p.files->Restore();
            memory_->EditMemory([&p](sim::SimCommandMemory& now) {
                now.settings = p.memory.settings;
                now.keys = p.memory.keys;
                now.macros = p.memory.macros;
                now.colours = p.memory.colours;
                now.openTransactions = 0;
            });
        }));
        ExpectEachProfileHeldWhereItBelongs();
    }
}

// The switch refused, the device stays in a state nobody knows: the defaults restored over the
// profile (the page's reset, or the factory profile loaded) keep saying so in the profile's file,
// however the device takes them, until a connection gave it the whole profile.
TEST_P(SwitchCut, DefaultsRestoredOverADeviceOfUnknownStateKeepItsMark) {
    memory_->InjectFault(sim::SimCommandFault::StatusError, 1000, cmd::kOpWriteConfig);
    ASSERT_NO_FATAL_FAILURE(Choose(0));
    ASSERT_FALSE(dev_->HoldsProfile());
    ConfirmWhenIdle();
    ConfirmWhenIdle();
    pm()->SendNotify(pages::FindInSubtree(dev_, L"device_reset_btn"), L"click");
    msg::PumpMessages();
    EXPECT_EQ(Entry(0)["KeysUnknown"].asInt(), 2) << "after the reset";
    dev_->LoadDefaultProfile();
    EXPECT_EQ(Entry(0)["KeysUnknown"].asInt(), 2) << "after the factory profile";
    EXPECT_FALSE(dev_->HoldsProfile());
    memory_->ClearFaults();
    ASSERT_TRUE(bus_->Unplug(hid_));
    ASSERT_NO_FATAL_FAILURE(Back(Leave::Pulled));
    EXPECT_TRUE(dev_->HoldsProfile());
    EXPECT_FALSE(Entry(0).isMember("KeysUnknown"));
    EXPECT_EQ(Parts(1), parts_[1]);
}

// A profile deleted: the one before it is selected at once and applied after the switch's
// delay. The program killed in between: the new start gives the device that profile whole and
// takes nothing of the deleted one into it.
TEST_P(SwitchCut, AProgramKilledBeforeADeletedProfilesNeighbourIsAppliedLeavesItItsOwn) {
    MakeCurrent(dev_);
    FilesPutInPlace put(core::ToPath(dev_->GetUserDataDir()));
    ConfirmWhenIdle();
    pm()->SendNotify(pages::FindInSubtree(dev_, L"device_sub_btn"), L"click");
    msg::PumpMessages();
    ASSERT_EQ(Bar()->GetProfileCount(), 1u) << "the second profile is deleted";
    ASSERT_EQ(Selected(), 0);
    EXPECT_TRUE(put.Before(ids_[0] + ".Json", "ProfileList.ini"))
        << "the selection named the profile before its file was marked";
    const FolderAt killed(core::ToPath(dev_->GetUserDataDir()), xdg_.Root() / "killed");
    const sim::SimCommandMemory held = memory_->Memory();
    ASSERT_NO_FATAL_FAILURE(Restart([&] {
        killed.Restore();
        memory_->EditMemory([&held](sim::SimCommandMemory& now) { now = held; });
    }));
    ExpectEachProfileHeldWhereItBelongs(1);
}

INSTANTIATE_TEST_SUITE_P(Devices, SwitchCut,
                         ::testing::Values(Kind::KeyboardCable, Kind::KeyboardReceiver, Kind::Mouse,
                                           Kind::Pad, Kind::Headset),
                         KindName);

}  // namespace
}  // namespace mainwndtest
