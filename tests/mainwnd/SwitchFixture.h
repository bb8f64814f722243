// A window test of profile switches on the window's own keyboard (on its cable and behind its
// receiver), mouse, mouse pad and headset, connected to simulated devices: the device plugged and
// connected, the user's choices in its profile list, the device leaving and coming back (pulled
// and plugged again, out of its receiver's reach and back, or found by a new start of the
// window), what the device's memory and each profile's file hold, what the device's page shows of
// the options a profile keeps (read by the controls' names), and the notices told.
#pragma once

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
#include "link/ProfiledataKeyboard.h"
#include "link/ProfiledataMouse.h"
#include "pages/DeviceProfileUI.h"
#include "pages/LightControlUI.h"
#include "pages/Voice6533ControlUI.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIProgress.h"
#include "sim/SimHeadset.h"
#include "tests/mainwnd/ProfileNotices.h"
#include "tests/mainwnd/RoutingFixture.h"
#include "tests/support/EntryAnswers.h"

namespace mainwndtest::switching {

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

class SwitchFixture : public LightingWndTest, public ::testing::WithParamInterface<Kind> {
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
        dev_->CommandChannel().SetTimeouts(PatientTimeouts());
    }
    static CHidCommandChannel::Timeouts PatientTimeouts() {
        CHidCommandChannel::Timeouts patient;
        patient.wired = 120000;
        patient.receiver = 120000;
        patient.receiverShort = 120000;
        return patient;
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
        // The request the device leaves on costs a second, not the device's whole time-out; the
        // requests before it are answered in that second however busy the machine (a tenth of a
        // second was not). It is back with patient time-outs.
        CHidCommandChannel::Timeouts quick;
        quick.wired = 1000;
        quick.receiver = 1000;
        quick.receiverShort = 500;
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
        // The leave is over: the return's connection (which writes the profile whole) waits for
        // the device as long as a busy machine makes it, not the leave's tenth of a second.
        dev_->CommandChannel().SetTimeouts(PatientTimeouts());
        FirstPort().ClearFaults();
        memory_->ClearFaults();
        if (refusing) {
            for (int opcode : {cmd::kOpWriteConfig, cmd::kOpWriteKeyColors, cmd::kOpWriteMacros,
                               cmd::kOpWriteKeyAssignments}) {
                memory_->InjectFault(sim::SimCommandFault::StatusError, 1000, opcode);
            }
            // The connection that cannot give it the profile says so.
            noticeBoxes_ = std::make_unique<pagetest::BoxWatch>(hwnd());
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
        if (noticeBoxes_) {
            // Once the connection's notice came.
            for (int i = 0; i < 2000 && noticeBoxes_->Texts().empty(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                msg::PumpMessages();
            }
            told_ = noticeBoxes_->Texts();
            noticeBoxes_.reset();
        }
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
    // Profile i's file.
    CDuiString File(int i) const {
        return dev_->GetUserDataDir() + CDuiString::FromUtf8(ids_[i]) + L".Json";
    }
    // The device's one profile and a copy of it, made in its profile bar: ids_[0] and ids_[1].
    void CopyTheProfile() {
        pages::CDeviceProfileUI* bar = Bar();
        ASSERT_EQ(bar->GetProfileCount(), 1u);
        ids_[0] = bar->GetSelectedProfileId().ToUtf8();
        ASSERT_EQ(bar->CopyProfile(), pages::CDeviceProfileUI::AddResult::Added);
        ids_[1] = bar->ProfileIdAt(1).ToUtf8();
    }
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
    Json::Value Entry(int i) { return CJsonFileUtil::ReadJsonFile(File(i))["Device"][0u]; }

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
    virtual std::vector<std::uint8_t> Held() {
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

    // ---- the options a profile keeps besides its light and keys ----

    // Profile i's options, unlike the other profile's in every value: a keyboard's system
    // settings and dual functions, a mouse's settings with its report rate, a headset's audio
    // settings with its custom equalisers. They go into the device object and the profile
    // document; the caller saves and writes them (a headset's are saved here, and taken from
    // its file as a switch takes them).
    void GiveOptions(int i) {
        const bool first = i == 0;
        if (auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(dev_)) {
            DualFunctionSettings d;
            d.Key1ToF1 = first ? 1 : 0;
            d.KeyYToPrint = first ? 0 : 1;
            d.KeyWToLeft = first ? 1 : 0;
            d.AltRToLeft = first ? 0 : 1;
            KeyboardSystemSettings s;
            s.Repeat = first ? 1 : 3;
            s.RepeatDelay = first ? 3 : 1;
            s.Key6Flag = first ? 1 : 0;
            s.PollingRate = first ? 0 : 2;
            s.WinFlag = first ? 0 : 1;
            // The keyboard keeps one byte for the W key's flag and its dual function.
            s.WFlag = d.KeyWToLeft;
            kb->SetSystemStages(s);
            kb->SetDualFunctionFlags(d);
            kb->SetDualFunctionMaskBit(0, d.Key1ToF1 != 0);
            kb->SetDualFunctionMaskBit(1, d.KeyYToPrint != 0);
            kb->SetDualFunctionMaskBit(2, d.KeyWToLeft != 0);
            kb->SetDualFunctionMaskBit(3, d.AltRToLeft != 0);
        } else if (auto* ms = dynamic_cast<CQuenmarkMouseDevice*>(dev_)) {
            MouseSystemSettings s;
            s.DoubleClickTime = first ? 3 : 6;
            s.MouseSpeed = first ? 4 : 8;
            s.PointerPrecision = first ? 1 : 0;
            s.ScorllPage = first ? 0 : 1;
            s.WheelScorlllinse = first ? 2 : 5;
            s.ReportRate = first ? 1 : 3;
            ms->SetSystemStages(s);
        } else if (auto* hs = dynamic_cast<devices::CQuenmarkHS6533Device*>(dev_)) {
            // The first on its second custom equaliser, the second on a preset with one custom
            // equaliser of another name.
            HeadsetSystemSet s;
            s.MagicEnable = first ? 1 : 0;
            s.MagicType = first ? 3 : 2;
            s.EqType = first ? CHs6533Profiledata::kCustomEqType : 4;
            s.CustomEqSeletIndex = first ? 1 : 0;
            s.MicInSelect = first ? 1 : 0;
            s.MicInValue = first ? 70 : 30;
            s.MicMoniterSelect = first ? 0 : 1;
            s.MicMoniterValue = first ? 20 : 80;
            CHs6533Profiledata& p = hs->Profile();
            p.SetSystemSetStages(s);
            p.SetCustomEqName(first ? std::vector<CDuiString>{L"Studio", L"Night"}
                                    : std::vector<CDuiString>{L"Room"});
            p.SetCustomEqValue(0, first ? std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}
                                        : std::vector<int>{-9, -7, -5, -3, -1, 1, 3, 5, 7, 9});
            if (first) {
                p.SetCustomEqValue(1, {-4, 6, -8, 10, -12, 12, -10, 8, -6, 4});
            }
            hs->SaveProfile();
            hs->ApplyProfileData();
            hs->RefreshDeviceUI();
        }
    }
    // The option of that name on the device's page is selected (false when the page has none).
    bool OptionShown(const std::wstring& name) {
        CControlUI* c = pages::FindInSubtree(dev_, name.c_str());
        auto* option = c != nullptr ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
        return option != nullptr && option->IsSelected();
    }
    // The value of the slider of that name on the device's page (-1000 when it has none).
    int SliderShown(const std::wstring& name) {
        auto* slider = dynamic_cast<CProgressUI*>(pages::FindInSubtree(dev_, name.c_str()));
        return slider != nullptr ? slider->GetValue() : -1000;
    }
    // The page, by its controls' names, and the device object (where the page shows nothing, and
    // what the next edit saves whole) show the options of profile i as its file holds them.
    void ExpectThePageShowsTheOptionsOf(int i) {
        const CDuiString file = File(i);
        const std::string profile = "profile " + std::to_string(i);
        if (auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(dev_)) {
            CKeyboardProfiledata held;
            held.SetDeviceIndex(0);
            held.LoadProfile(file);
            const KeyboardSystemSettings s = held.GetSystemStages();
            const DualFunctionSettings d = held.GetDualFunction();
            EXPECT_TRUE(kb->GetSystemStages() == s) << profile << ": the system settings";
            EXPECT_TRUE(kb->GetDualFunctionFlags() == d) << profile << ": the dual functions";
            EXPECT_EQ(kb->GetDualFunctionMask(), (d.Key1ToF1 & 15) + ((d.KeyYToPrint & 15) << 1) +
                                                     ((d.KeyWToLeft & 15) << 2) +
                                                     ((d.AltRToLeft & 15) << 3))
                << profile;
            EXPECT_EQ(OptionShown(L"winlockflag_option"), s.WinFlag != 0) << profile;
            EXPECT_EQ(OptionShown(L"wflag_option"), s.WFlag != 0) << profile;
            EXPECT_EQ(OptionShown(L"6flag_option"), s.Key6Flag != 0) << profile;
            EXPECT_EQ(SliderShown(L"repeat_rate_slider"), s.Repeat) << profile;
            const WORD dual[4] = {d.Key1ToF1, d.KeyYToPrint, d.KeyWToLeft, d.AltRToLeft};
            for (int n = 0; n < 4; ++n) {
                const std::wstring rate = L"polling_rate_option_" + std::to_wstring(n);
                EXPECT_EQ(OptionShown(rate), n == 3 - s.PollingRate) << profile << ", rate " << n;
                const std::wstring delay = L"repeat_delay_check_" + std::to_wstring(n);
                EXPECT_EQ(OptionShown(delay), n == s.RepeatDelay) << profile << ", delay " << n;
                // Only the models with dual functions have their options.
                const std::wstring function = L"DualFunction_" + std::to_wstring(n);
                if (pages::FindInSubtree(dev_, function.c_str()) != nullptr) {
                    EXPECT_EQ(OptionShown(function), dual[n] != 0) << profile << ", dual " << n;
                }
            }
        } else if (auto* ms = dynamic_cast<CQuenmarkMouseDevice*>(dev_)) {
            CMouseProfiledata held;
            held.SetDeviceIndex(0);
            held.LoadProfile(file);
            const MouseSystemSettings s = held.GetSystemStages();
            EXPECT_TRUE(ms->GetSystemStages() == s) << profile << ": the mouse's settings";
            for (int n = 0; n < 5; ++n) {
                const std::wstring rate = L"polling_rate_option_" + std::to_wstring(n);
                EXPECT_EQ(OptionShown(rate), n == s.ReportRate) << profile << ", rate " << n;
            }
        } else if (auto* hs = dynamic_cast<devices::CQuenmarkHS6533Device*>(dev_)) {
            CHs6533Profiledata held;
            held.SetDeviceIndex(0);
            held.LoadProfile(file);
            const HeadsetSystemSet s = held.GetSystemSetStages();
            const std::vector<CDuiString> names = held.GetCustomEqNames();
            std::vector<int> bands = s.EqType == CHs6533Profiledata::kCustomEqType
                                         ? held.GetCustomEqValues(s.CustomEqSeletIndex)
                                         : held.GetEqValues(s.EqType);
            bands.resize(CHs6533Profiledata::kBandCount, 0);
            EXPECT_TRUE(hs->SystemSet() == s) << profile << ": the audio settings";
            EXPECT_EQ(hs->CustomEqNames(), names) << profile;
            EXPECT_EQ(hs->EqValues(), bands) << profile;
            EXPECT_EQ(OptionShown(L"magic_enable_option"), s.MagicEnable != 0) << profile;
            for (int n = 1; n <= 4; ++n) {
                EXPECT_EQ(OptionShown(L"magic_option_" + std::to_wstring(n)), n == s.MagicType)
                    << profile << ", voice " << n;
            }
            EXPECT_EQ(OptionShown(L"6533_MicIn_option"), s.MicInSelect != 0) << profile;
            EXPECT_EQ(SliderShown(L"6533_MicIn_slider"), s.MicInValue) << profile;
            EXPECT_EQ(OptionShown(L"6533_MicMoniter_option"), s.MicMoniterSelect != 0) << profile;
            EXPECT_EQ(SliderShown(L"6533_MicMoniter_slider"), s.MicMoniterValue) << profile;
            for (int n = 1; n <= CHs6533Profiledata::kCustomEqType; ++n) {
                EXPECT_EQ(OptionShown(L"6533_eq_option_" + std::to_wstring(n)), n == s.EqType)
                    << profile << ", equaliser " << n;
            }
            auto* combo =
                dynamic_cast<CComboUI*>(pages::FindInSubtree(dev_, L"custom_eq_name_combo"));
            ASSERT_NE(combo, nullptr);
            std::vector<CDuiString> listed;
            for (int n = 0; n < combo->GetCount(); ++n) {
                listed.push_back(combo->GetItemAt(n)->GetText());
            }
            EXPECT_EQ(listed, names) << profile << ": the custom equalisers listed";
            // The custom equaliser selected, when the profile has it.
            const bool listedAt =
                s.CustomEqSeletIndex >= 0 && s.CustomEqSeletIndex < static_cast<int>(names.size());
            EXPECT_EQ(combo->GetCurSel(), listedAt ? s.CustomEqSeletIndex : -1) << profile;
            for (int b = 0; b < CHs6533Profiledata::kBandCount; ++b) {
                EXPECT_EQ(SliderShown(L"6533_eq_hz_slider_" + std::to_wstring(b)),
                          bands[static_cast<std::size_t>(b)])
                    << profile << ", band " << b;
            }
        }
    }

    // Every profile's file holds its own parts; the device holds what the selected one says, and
    // its file says the device holds it; the page shows its options. gone: a profile deleted.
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
        ExpectThePageShowsTheOptionsOf(selected);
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
    std::unique_ptr<pagetest::BoxWatch> noticeBoxes_;
};

inline std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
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

}  // namespace mainwndtest::switching
