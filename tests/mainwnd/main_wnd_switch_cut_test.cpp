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
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "devices/MousePage.h"
#include "devices/QuenmarkHS6533Device.h"
#include "devices/QuenmarkMousePadDevice.h"
#include "link/CommandReport.h"
#include "pages/DeviceProfileUI.h"
#include "pages/LightControlUI.h"
#include "sim/SimHeadset.h"
#include "tests/mainwnd/RoutingFixture.h"
#include "tests/support/EntryAnswers.h"

namespace mainwndtest {
namespace {

enum class Kind { KeyboardCable, KeyboardReceiver, Mouse, Pad, Headset };
// How the device leaves in the middle of the switch: pulled (its cable, or its receiver), or out
// of its receiver's reach.
enum class Leave { Pulled, OutOfReach };

constexpr int kKeyboardKey = 7;  // F7: 20 00 40; the second profile has F8's 20 00 41 there
constexpr int kMouseButton = 4;  // back
constexpr KeyAssignment kPlay{kMouseButton, 0x30, 0xCD, 0x00};
constexpr int kCustomLightMode = 19;
constexpr std::size_t kColourPage = 512;

// A folder of the user's data as it was when this was made: what a program killed then leaves of
// it.
class FolderAt {
public:
    FolderAt(std::filesystem::path folder, std::filesystem::path copy)
        : folder_(std::move(folder)), copy_(std::move(copy)) {
        std::error_code ec;
        std::filesystem::remove_all(copy_, ec);
        std::filesystem::create_directories(copy_, ec);
        std::filesystem::copy(folder_, copy_, std::filesystem::copy_options::recursive, ec);
        EXPECT_FALSE(ec) << ec.message();
        std::map<std::string, std::string> files;
        for (const auto& f : std::filesystem::recursive_directory_iterator(copy_, ec)) {
            if (f.is_regular_file()) {
                files[std::filesystem::relative(f.path(), copy_).string()] = ReadText(f.path());
            }
        }
        for (const auto& [name, text] : files) {
            contents_ += name + '\0' + text + '\0';
        }
    }
    // Every file's name and bytes.
    const std::string& Contents() const { return contents_; }
    // The folder becomes the copy again.
    void Restore() const {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        std::filesystem::copy(copy_, folder_, std::filesystem::copy_options::recursive, ec);
        EXPECT_FALSE(ec) << ec.message();
    }

private:
    static std::string ReadText(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path folder_, copy_;
    std::string contents_;
};

// The files put in place in a folder while this lives (a file is written whole under another
// name and moved over its own), in order.
class FilesPutInPlace {
public:
    explicit FilesPutInPlace(const std::filesystem::path& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    }
    ~FilesPutInPlace() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FilesPutInPlace(const FilesPutInPlace&) = delete;
    FilesPutInPlace& operator=(const FilesPutInPlace&) = delete;
    // The names so far (the kernel queues them as the files are put in place).
    std::vector<std::string> Names() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0) {
                    names_.emplace_back(e->name);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return names_;
    }
    // Whether first was put in place before second ever was.
    bool Before(const std::string& first, const std::string& second) {
        const std::vector<std::string> names = Names();
        const auto a = std::find(names.begin(), names.end(), first);
        const auto b = std::find(names.begin(), names.end(), second);
        return a != names.end() && a < b;
    }

private:
    int fd_;
    std::vector<std::string> names_;
};

class SwitchCut : public LightingWndTest, public ::testing::WithParamInterface<Kind> {
public:  // the case table acts through these
    void SetUp() override {
        // An earlier window's end posted a quit outside any loop; a loop done at once spends it.
        msg::RunModalLoop([] { return true; });
        LightingWndTest::SetUp();
        switch (GetParam()) {
            case Kind::KeyboardCable:
            case Kind::KeyboardReceiver:
                pair_ = sim::MakeSimModelKeyboard();
                memory_ = pair_.device;
                hid_ = Receiver() ? pair_.receiver : pair_.wired;
                break;
            case Kind::Mouse:
                pair_ = sim::MakeSimMouse();
                memory_ = pair_.device;
                hid_ = pair_.receiver;
                break;
            case Kind::Pad: {
                auto pad = sim::MakeSimMousePad();
                memory_ = std::static_pointer_cast<sim::SimCommandDevice>(
                    std::shared_ptr<sim::SimCommandPort>(pad, &pad->Port()));
                hid_ = pad;
                break;
            }
            case Kind::Headset: {
                auto headset = sim::MakeSimHeadset();
                memory_ = headset->DevicePtr();
                hid_ = headset;
                break;
            }
        }
        ASSERT_TRUE(bus_->Plug(hid_));
        Pass();
        ASSERT_NO_FATAL_FAILURE(AwaitConnection());
        ASSERT_NO_FATAL_FAILURE(Prepare());
    }
    void TearDown() override {
        memory_->SetWriteListener(nullptr);
        if (pair_.device) {
            pair_.device->SetUnplugHook(nullptr);
            pair_.Receiver().SetUnplugHook(nullptr);
        }
        LightingWndTest::TearDown();
    }

    bool Receiver() const {
        return GetParam() == Kind::KeyboardReceiver || GetParam() == Kind::Mouse;
    }
    bool Keyboard() const {
        return GetParam() == Kind::KeyboardCable || GetParam() == Kind::KeyboardReceiver;
    }
    bool HasKeys() const { return Keyboard() || GetParam() == Kind::Mouse; }
    CMainWnd::DeviceClass Class() const {
        switch (GetParam()) {
            case Kind::KeyboardCable:
            case Kind::KeyboardReceiver:
                return CMainWnd::kKeyboards;
            case Kind::Mouse:
                return CMainWnd::kMice;
            case Kind::Pad:
                return CMainWnd::kMousePads;
            case Kind::Headset:
                return CMainWnd::kHeadsets;
        }
        return CMainWnd::kKeyboards;
    }
    // The port that takes the device's requests first: the receiver's, or the device's own.
    sim::SimCommandPort& FirstPort() {
        return Receiver() ? static_cast<sim::SimCommandPort&>(pair_.Receiver()) : *memory_;
    }

    // ---- connections ----

    // The information reads since the log was last cleared (it keeps the newest requests only).
    int InfoReads() const {
        int n = 0;
        for (const sim::CommandBytes& r : memory_->Received()) {
            n += r[3] == cmd::kOpReadDeviceInfo ? 1 : 0;
        }
        return n;
    }
    // Until the window connected the device anew (it read the device's information since the
    // log was cleared; a headset reads nothing, its connection comes with its channel).
    void AwaitConnection() {
        const bool reads = GetParam() != Kind::Headset;
        for (int i = 0; i < 20; ++i) {
            dev_ = Connected(Class());
            if (dev_ != nullptr && (!reads || InfoReads() > 0)) {
                break;
            }
            entryanswers::AdvanceThenAnswer(Receiver() ? 3000 : 500);
        }
        entryanswers::AdvanceThenAnswer(500);
        dev_ = Connected(Class());
        ASSERT_NE(dev_, nullptr) << "the device was not connected";
        ASSERT_TRUE(!reads || InfoReads() > 0) << "the device was not connected anew";
        // Every reply that is not lost on purpose is waited for, however long a busy machine
        // holds it back (a test copies the user's files while the device's answer waits).
        CHidCommandChannel::Timeouts patient;
        patient.wired = 120000;
        patient.receiver = 120000;
        patient.receiverShort = 120000;
        dev_->CommandChannel().SetTimeouts(patient);
    }
    // The next request of opcode (after skip of them) makes the device leave before it answers.
    void LeaveAt(Leave how, int opcode, int skip = 0) {
        sim::SimCommandPort& port = how == Leave::OutOfReach
                                        ? static_cast<sim::SimCommandPort&>(pair_.Receiver())
                                        : FirstPort();
        if (how == Leave::OutOfReach) {
            port.SetUnplugHook([this] { pair_.Receiver().SetLinked(false); });
        } else {
            std::weak_ptr<sim::SimBus> bus = bus_;
            std::weak_ptr<sim::SimDevice> hid = hid_;
            port.SetUnplugHook([bus, hid] {
                if (auto b = bus.lock()) {
                    b->Unplug(hid.lock());
                }
            });
        }
        // The request the device leaves on costs a tenth of a second, not the device's whole
        // time-out; it is back with patient time-outs.
        CHidCommandChannel::Timeouts quick;
        quick.wired = 100;
        quick.receiver = 100;
        quick.receiverShort = 50;
        dev_->CommandChannel().SetTimeouts(quick);
        sim::SimCommandPort::FaultSpec f;
        f.fault = sim::SimCommandFault::Unplug;
        f.opcode = opcode;
        f.skip = skip;
        port.InjectFault(f);
    }
    // The device back after LeaveAt, and connected by the window; refusing, it refuses every
    // write meanwhile (its settings, its colours, its macros and its key table).
    void Back(Leave how, bool refusing = false) {
        memory_->WaitIdle();
        FirstPort().WaitIdle();
        FirstPort().ClearFaults();
        memory_->ClearFaults();
        if (refusing) {
            for (int opcode : {cmd::kOpWriteConfig, cmd::kOpWriteKeyColors, cmd::kOpWriteMacros,
                               cmd::kOpWriteKeyAssignments}) {
                memory_->InjectFault(sim::SimCommandFault::StatusError, 1000, opcode);
            }
        }
        memory_->ClearReceived();
        if (how == Leave::OutOfReach) {
            // Out of reach long enough for the receiver's watch to find it gone.
            for (int i = 0; i < 20 && EntryOf(dev_)->HasSeenLink(); ++i) {
                entryanswers::AdvanceThenAnswer(devices::CDeviceOptionUI::kReceiverWatchMs);
            }
            ASSERT_FALSE(EntryOf(dev_)->HasSeenLink()) << "the link loss was not seen";
            memory_->ClearReceived();
            pair_.Receiver().SetLinked(true);
        } else {
            Pass();  // the window finds it gone
            ASSERT_EQ(Connected(Class()), nullptr);
            ASSERT_TRUE(bus_->Plug(hid_));
            Pass();
        }
        ASSERT_NO_FATAL_FAILURE(AwaitConnection());
    }
    // The window ended as Exit ends it and a new one started on the same folders and devices;
    // whileEnded, when given, runs between the two.
    void Restart(const std::function<void()>& whileEnded = nullptr) {
        Close();
        // The quit the window's end posts is for the program's loop, which this test has not.
        msg::RunModalLoop([] { return true; });
        if (whileEnded) {
            whileEnded();
        }
        memory_->ClearReceived();
        OpenWindow();
        watch_.firstPass = true;
        Pass();
        ASSERT_NO_FATAL_FAILURE(AwaitConnection());
    }

    // ---- the switch ----

    pages::CDeviceProfileUI* Bar() { return dev_->GetProfilePage(); }
    // Confirms the message box open once the window has nothing else to do, recording its text.
    void ConfirmWhenIdle() { pagetest::ConfirmBoxWhenIdle(hwnd(), told_); }
    void RunSwitch() {
        ConfirmWhenIdle();
        ConfirmWhenIdle();
        UiDriver::Advance(CMainWnd::kApplyProfileDelayMs);
        msg::PumpMessages();
    }
    // The user picks profile i (by its number at the start) in the device's profile list.
    void Choose(int i) {
        MakeCurrent(dev_);
        told_.clear();
        auto* combo = static_cast<CComboUI*>(
            pages::FindInSubtree(dev_, L"device_profile_combo")->GetInterface(L"Combo"));
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(combo->SelectItem(Position(i)));
        RunSwitch();
    }
    // The combo position of profile i; -1 when it is gone.
    int Position(int i) {
        const Json::Value list = List();
        for (Json::ArrayIndex n = 0; n < list["profilelist"].size(); ++n) {
            if (list["profilelist"][n]["profileUUID"].asString() == ids_[i]) {
                return static_cast<int>(n);
            }
        }
        return -1;
    }
    Json::Value List() {
        return CJsonFileUtil::ReadJsonFile(dev_->GetUserDataDir() + L"ProfileList.ini");
    }
    // The profile (by its number at the start) the list selects.
    int Selected() {
        const Json::Value list = List();
        const std::string id =
            list["profilelist"][list["profileselect"].asUInt()]["profileUUID"].asString();
        return id == ids_[0] ? 0 : id == ids_[1] ? 1 : -1;
    }
    Json::Value Entry(int i) {
        return CJsonFileUtil::ReadJsonFile(dev_->GetUserDataDir() + CDuiString::FromUtf8(ids_[i]) +
                                           L".Json")["Device"][0u];
    }

    // ---- what the profiles and the device hold ----

    // The device's profile document in memory: what the page shows and the next save writes.
    Json::Value Document() {
        if (auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(dev_)) {
            return kb->Profile().GetProfileDocument();
        }
        if (auto* ms = dynamic_cast<CQuenmarkMouseDevice*>(dev_)) {
            return ms->Profile().GetProfileDocument();
        }
        if (auto* pad = dynamic_cast<devices::CQuenmarkMousePadDevice*>(dev_)) {
            return pad->Profile().GetProfileDocument();
        }
        return static_cast<devices::CQuenmarkHS6533Device*>(dev_)->Profile().GetProfileDocument();
    }
    // What a connection or a settings read may take from the device into a profile: of profile
    // i's file, or of the document in memory (-1).
    Json::Value Parts(int i) {
        const Json::Value entry = i < 0 ? Document() : Entry(i);
        Json::Value parts(Json::objectValue);
        for (const char* name : {"KeyList", "LightInfo", "SystemStages", "DualFunction",
                                 "CustomLightMode", "DPIStages"}) {
            parts[name] = entry.get(name, Json::Value());
        }
        return parts;
    }
    // What a switch writes to the device: the key table and the settings the profile is written
    // to.
    std::vector<std::uint8_t> Held() {
        const sim::SimCommandMemory m = memory_->Memory();
        const std::size_t settings = Keyboard()                  ? sim::kSimConfigBlockSize
                                     : GetParam() == Kind::Mouse ? 71
                                                                 : 21;
        std::vector<std::uint8_t> held(m.settings.begin(),
                                       m.settings.begin() + std::min(settings, m.settings.size()));
        if (HasKeys()) {
            held.insert(held.end(), m.keys.begin(), m.keys.end());
        }
        if (Keyboard()) {
            // The custom colours' first page, the one a switch writes.
            held.insert(held.end(), m.colours.begin(),
                        m.colours.begin() + std::min<std::size_t>(kColourPage, m.colours.size()));
        }
        return held;
    }
    LightInfo LightOf(CQuenmarkUSBDevice* d) {
        if (auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(d)) {
            return kb->Profile().GetLightInfo();
        }
        if (auto* ms = dynamic_cast<CQuenmarkMouseDevice*>(d)) {
            return ms->Profile().GetLightInfo();
        }
        return d->GetLightInfo();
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

    // Every profile's file holds its own parts; the device holds what the selected one says, and
    // its file says the device holds it. gone: a profile deleted.
    void ExpectEachProfileHeldWhereItBelongs(int gone = -1) {
        for (int i : {0, 1}) {
            if (i != gone) {
                EXPECT_EQ(Parts(i), parts_[i]) << "profile " << i << " took another's parts";
            }
        }
        const int selected = Selected();
        ASSERT_GE(selected, 0);
        EXPECT_EQ(Parts(-1), parts_[selected]) << "the page shows another profile's parts";
        EXPECT_EQ(Held(), held_[selected]) << "the device does not hold profile " << selected;
        EXPECT_FALSE(Entry(selected).isMember("KeysUnknown")) << "profile " << selected;
        EXPECT_TRUE(dev_->HoldsProfile());
        if (HasKeys()) {
            // The page shows the profile's keys.
            const std::vector<KeyAssignmentEntry> written =
                Keyboard() ? static_cast<CQuenmarkKeyboardDevice*>(dev_)->GetWrittenKeyMap()
                           : static_cast<CQuenmarkMouseDevice*>(dev_)->GetWrittenKeyMap();
            const int key = Keyboard() ? kKeyboardKey : kMouseButton;
            EXPECT_EQ(written[key].Current.Pack(),
                      parts_[selected]["KeyList"][key]["Assignment"].asInt());
        }
    }

    // Codes the device's notification readers handed on (a headset has no notification
    // collection).
    unsigned Delivered() {
        if (auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(dev_)) {
            return kb->NotificationsDelivered();
        }
        if (auto* ms = dynamic_cast<CQuenmarkMouseDevice*>(dev_)) {
            return ms->NotificationsDelivered();
        }
        return static_cast<devices::CQuenmarkPadLightDevice*>(dev_)->NotificationsDelivered();
    }
    // The device sends a notice (send); whatever the window does with it has run once this
    // returns (a settings read follows the notice after at most half a second).
    void Notice(const std::function<void()>& send) {
        const unsigned before = Delivered();
        send();
        for (int i = 0; i < 5000 && Delivered() == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GT(Delivered(), before) << "the notice did not arrive";
        for (int ms = 0; ms < 600; ms += 10) {
            msg::PumpMessages();
            UiDriver::Advance(10);
        }
        msg::PumpMessages();
    }
    // The device changes its settings itself and says so.
    void ChangedOnTheDevice() {
        Notice([this] { memory_->ChangeOwnSettings([](sim::SimCommandMemory&) {}); });
    }

    sim::SimCommandPair pair_;
    std::shared_ptr<sim::SimCommandDevice> memory_;
    std::shared_ptr<sim::SimDevice> hid_;
    CQuenmarkUSBDevice* dev_ = nullptr;
    std::string ids_[2];
    std::vector<std::uint8_t> held_[2];
    Json::Value parts_[2];
    std::vector<std::wstring> told_;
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
            // The connection could not give it the profile: nothing it holds was read into one.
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

std::string Name(const ::testing::TestParamInfo<Kind>& info) {
    switch (info.param) {
        case Kind::KeyboardCable:
            return "KeyboardOnItsCable";
        case Kind::KeyboardReceiver:
            return "KeyboardBehindItsReceiver";
        case Kind::Mouse:
            return "MouseBehindItsReceiver";
        case Kind::Pad:
            return "MousePad";
        case Kind::Headset:
            return "Headset";
    }
    return "";
}
INSTANTIATE_TEST_SUITE_P(Devices, SwitchCut,
                         ::testing::Values(Kind::KeyboardCable, Kind::KeyboardReceiver, Kind::Mouse,
                                           Kind::Pad, Kind::Headset),
                         Name);

}  // namespace
}  // namespace mainwndtest
