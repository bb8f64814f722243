// The battery indicator built from its skin file, driven on the headless backend: every power
// record the devices send, by device kind; skins that lack a child; two indicators in one window;
// and the power poll of the mouse (through its receiver) and of the mouse pad played against the
// simulated devices through the command channel.
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "pages/MpDevicePowerUI.h"
#include "pages/PageDefs.h"
#include "platform/core/FileIo.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "tests/pages/PageTestSupport.h"

namespace pagetest {
namespace {

using pages::CMpDevicePowerUI;

constexpr const wchar_t* kPowerFile = L"XML\\CustomControlXML\\MpDevicePower.xml";
constexpr const wchar_t* kSentinelImage = L"file='earlier.png'";

// What the indicator shows.
struct Shown {
    std::wstring label;
    int bar = -1;
    bool barVisible = false;
    std::wstring status;
    bool logoVisible = false;
    std::wstring phoneTip;
    std::wstring phoneImage;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << CDuiString(s.label.c_str()).ToUtf8() << " bar " << s.bar
              << (s.barVisible ? " shown" : " hidden") << " status "
              << CDuiString(s.status.c_str()).ToUtf8() << " logo "
              << (s.logoVisible ? "shown" : "hidden") << " phone "
              << CDuiString(s.phoneTip.c_str()).ToUtf8() << " "
              << CDuiString(s.phoneImage.c_str()).ToUtf8();
}

Shown Read(CControlUI* indicator) {
    auto find = [&](const wchar_t* name) { return pages::FindInSubtree(indicator, name); };
    Shown s;
    s.label = find(L"device_power_value")->GetText().str();
    auto* bar = dynamic_cast<CProgressUI*>(find(L"device_Power_progress"));
    s.bar = bar->GetValue();
    s.barVisible = bar->IsVisible();
    s.status = find(L"device_power_status")->GetBkImage().str();
    s.logoVisible = find(L"device_wuxian_logo")->IsVisible();
    CControlUI* phone = find(L"device_phone_type");
    s.phoneTip = phone->GetToolTip().str();
    s.phoneImage = phone->GetBkImage().str();
    return s;
}

class PowerIndicator : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        host_ = std::make_unique<PageHost>("<VerticalLayout name=\"holder\" childpadding=\"4\"/>",
                                           300, 120);
        ASSERT_TRUE(host_->Open());
        h_ = host_->GetHWND();
    }
    // Builds the indicator from its skin file, as the main window does for every device row.
    CMpDevicePowerUI* Build(int kind, const wchar_t* file = kPowerFile) {
        CDialogBuilder builder;
        CControlUI* root = builder.Create(file, nullptr, nullptr, &host_->pm(), nullptr);
        auto* indicator = dynamic_cast<CMpDevicePowerUI*>(root);
        EXPECT_NE(indicator, nullptr);
        if (indicator == nullptr) {
            delete root;
            return nullptr;
        }
        host_->Find<CContainerUI>(L"holder")->Add(indicator);
        indicator->SetDeviceKind(kind, 0);
        indicator->ShowPowerLayout(true);  // as for a device that reports its power
        UiDriver::Paint(h_);
        return indicator;
    }
    // Puts marks on what a record may leave alone.
    static void Mark(CControlUI* indicator) {
        pages::FindInSubtree(indicator, L"device_power_status")->SetBkImage(kSentinelImage);
        pages::FindInSubtree(indicator, L"device_wuxian_logo")->SetVisible(true);
        pages::FindInSubtree(indicator, L"device_Power_progress")->SetVisible(false);
        CControlUI* phone = pages::FindInSubtree(indicator, L"device_phone_type");
        phone->SetToolTip(L"earlier");
        phone->SetBkImage(kSentinelImage);
    }

    std::unique_ptr<PageHost> host_;
    HWND h_ = nullptr;
};

// The record as the device sends it: level, charge state, wireless flag, phone type.
std::vector<std::uint8_t> Record(int level, int charge, int wireless, int phone) {
    return {static_cast<std::uint8_t>(level),
            static_cast<std::uint8_t>(charge),
            0,
            static_cast<std::uint8_t>(wireless),
            0x5A,
            static_cast<std::uint8_t>(phone)};
}

TEST_F(PowerIndicator, EveryRecordByDeviceKind) {
    const std::wstring powered = L"file='power/powered.png'";
    const std::wstring charging = L"file='power/powering.png'";
    const std::wstring pad = L"file='power/wuxian_powering.png'";
    const std::wstring battery = L"file='power/power.png'";
    const std::wstring earlier = kSentinelImage;
    const std::wstring noPhone = L"file='power/Phone_type_no_device.png'";
    struct Case {
        const char* what;
        int kind;
        std::vector<std::uint8_t> record;
        Shown shown;
    };
    const Case cases[] = {
        // Levels: the bar covers what is used up; a level above 100 shows a full battery.
        {"level 0", 2, Record(0, 2, 0, 0), {L"0%", 100, true, battery, false, L"earlier", earlier}},
        {"level 100",
         2,
         Record(100, 2, 0, 0),
         {L"100%", 0, true, battery, false, L"earlier", earlier}},
        {"level 101",
         2,
         Record(101, 2, 0, 0),
         {L"100%", 0, true, battery, false, L"earlier", earlier}},
        {"level 255",
         2,
         Record(255, 2, 0, 0),
         {L"100%", 0, true, battery, false, L"earlier", earlier}},
        // Charge state by wireless flag, on the mouse: the logo follows the flag.
        {"powered",
         2,
         Record(64, 0, 0, 0),
         {L"64%", 36, true, powered, false, L"earlier", earlier}},
        {"powered wireless",
         2,
         Record(64, 0, 1, 0),
         {L"64%", 36, true, powered, true, L"earlier", earlier}},
        {"charging",
         2,
         Record(64, 1, 0, 0),
         {L"64%", 36, true, charging, false, L"earlier", earlier}},
        {"charging wireless",
         2,
         Record(64, 1, 1, 0),
         {L"64%", 36, false, pad, true, L"earlier", earlier}},
        {"battery",
         2,
         Record(64, 2, 0, 0),
         {L"64%", 36, true, battery, false, L"earlier", earlier}},
        {"battery wireless",
         2,
         Record(64, 2, 1, 0),
         {L"64%", 36, true, battery, true, L"earlier", earlier}},
        {"unknown state",
         2,
         Record(64, 9, 0, 0),
         {L"64%", 36, false, earlier, false, L"earlier", earlier}},
        {"unknown state wireless",
         2,
         Record(64, 9, 1, 0),
         {L"64%", 36, false, earlier, true, L"earlier", earlier}},
        // The pad shows the phone on it and leaves the logo alone.
        {"pad iPhone",
         3,
         Record(50, 1, 0, 1),
         {L"50%", 50, true, charging, true, L"iPhone", L"file='power/Phone_type_iphone.png'"}},
        {"pad Samsung",
         3,
         Record(50, 1, 1, 2),
         {L"50%", 50, false, pad, true, L"Samsung phone", L"file='power/Phone_type_samsung.png'"}},
        {"pad other",
         3,
         Record(50, 0, 0, 3),
         {L"50%", 50, true, powered, true, L"Other phone", L"file='power/Phone_type_other.png'"}},
        {"pad none",
         3,
         Record(50, 0, 0, 0),
         {L"50%", 50, true, powered, true, L"No phone on the pad", noPhone}},
        {"pad type 4",
         3,
         Record(50, 0, 0, 4),
         {L"50%", 50, true, powered, true, L"No phone on the pad", noPhone}},
        // The headset and the keyboard touch neither; the wireless flag still picks the picture.
        {"headset", 7, Record(30, 1, 1, 1), {L"30%", 70, false, pad, true, L"earlier", earlier}},
        {"headset wired",
         7,
         Record(30, 1, 0, 1),
         {L"30%", 70, true, charging, true, L"earlier", earlier}},
        {"keyboard",
         1,
         Record(30, 2, 0, 2),
         {L"30%", 70, true, battery, true, L"earlier", earlier}},
        // Records shorter than six bytes read their missing bytes as zero.
        {"one byte", 3, {55}, {L"55%", 45, true, powered, true, L"No phone on the pad", noPhone}},
        {"two bytes",
         3,
         {55, 2},
         {L"55%", 45, true, battery, true, L"No phone on the pad", noPhone}},
        {"five bytes", 2, {55, 1, 0, 1, 0}, {L"55%", 45, false, pad, true, L"earlier", earlier}},
        {"empty", 3, {}, {L"0%", 100, true, powered, true, L"No phone on the pad", noPhone}},
    };
    CMpDevicePowerUI* indicator = Build(2);
    ASSERT_NE(indicator, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        indicator->SetDeviceKind(c.kind, 0);
        Mark(indicator);
        indicator->SetPowerInfo(c.record.empty() ? nullptr : c.record.data(),
                                static_cast<int>(c.record.size()));
        Shown expected = c.shown;
        // The logo and the phone are only touched for their kind.
        if (c.kind != 2) {
            expected.logoVisible = true;
        }
        EXPECT_EQ(Read(indicator), expected);
    }

    // Records of 64 bytes and more: the first 64 count, nothing past them is read.
    for (int length : {64, 65, 300}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> longRecord(static_cast<std::size_t>(length), 0xEE);
        const std::vector<std::uint8_t> head = Record(77, 2, 1, 2);
        std::copy(head.begin(), head.end(), longRecord.begin());
        indicator->SetDeviceKind(3, 0);
        Mark(indicator);
        indicator->SetPowerInfo(longRecord.data(), length);
        EXPECT_EQ(Read(indicator), (Shown{L"77%", 23, true, battery, true, L"Samsung phone",
                                          L"file='power/Phone_type_samsung.png'"}));
    }
    // A negative length is no record.
    indicator->SetPowerInfo(Record(9, 2, 0, 0).data(), -6);
    EXPECT_EQ(Read(indicator).label, L"0%");
}

TEST_F(PowerIndicator, ASkinMissingAChildShowsNothing) {
    // Each of the five children the record needs, left out of a copy of the skin in turn.
    std::string skin;
    ASSERT_TRUE(core::ReadWholeFile(
        ProductSkinDir() / "XML" / "CustomControlXML" / "MpDevicePower.xml", skin));
    for (const char* name : {"device_power_value", "device_wuxian_logo", "device_Power_progress",
                             "device_power_status", "device_phone_type"}) {
        SCOPED_TRACE(name);
        std::string copy = skin;
        const std::string attr = std::string("name=\"") + name + "\"";
        const std::size_t at = copy.find(attr);
        ASSERT_NE(at, std::string::npos);
        copy.replace(at, attr.size(), "name=\"renamed\"");
        CMpDevicePowerUI* indicator = Build(3, CDuiString::FromUtf8(copy).GetData());
        ASSERT_NE(indicator, nullptr);
        indicator->SetPowerInfo(Record(42, 1, 1, 1).data(), 6);
        if (CControlUI* label = pages::FindInSubtree(indicator, L"device_power_value")) {
            EXPECT_EQ(label->GetText(), L"");
        }
        if (auto* bar = dynamic_cast<CProgressUI*>(
                pages::FindInSubtree(indicator, L"device_Power_progress"))) {
            EXPECT_EQ(bar->GetValue(), 0);
        }
        // No level was shown, so no battery either.
        EXPECT_FALSE(indicator->HasPowerRecord());
        EXPECT_FALSE(pages::FindInSubtree(indicator, L"device_power_Layout")->IsVisible());
        if (CControlUI* phone = pages::FindInSubtree(indicator, L"device_phone_type")) {
            EXPECT_EQ(phone->GetToolTip(), L"");
            EXPECT_EQ(phone->GetBkImage(), L"");
        }
        host_->Find<CContainerUI>(L"holder")->Remove(indicator);
    }
}

TEST_F(PowerIndicator, LayoutSwitchAndActivation) {
    CMpDevicePowerUI* indicator = Build(2);
    ASSERT_NE(indicator, nullptr);
    EXPECT_STREQ(indicator->GetClass(), L"MpDevicePower");
    indicator->SetDeviceKind(3, 5);
    EXPECT_EQ(indicator->GetDeviceKind(), 3);
    EXPECT_EQ(indicator->GetDeviceMode(), 5);
    CControlUI* layout = host_->Find<CControlUI>(L"device_power_Layout");
    indicator->ShowPowerLayout(false);
    EXPECT_FALSE(layout->IsVisible());
    // A device that reports its power shows the battery once it has sent a level: an empty
    // battery would say nothing.
    indicator->ShowPowerLayout(true);
    EXPECT_FALSE(layout->IsVisible());
    EXPECT_FALSE(indicator->HasPowerRecord());
    indicator->SetPowerInfo(Record(60, 2, 0, 0).data(), 6);
    EXPECT_TRUE(indicator->HasPowerRecord());
    EXPECT_TRUE(layout->IsVisible());
    indicator->ShowPowerLayout(false);
    EXPECT_FALSE(layout->IsVisible()) << "a device that does not report power shows none";
    indicator->ShowPowerLayout(true);
    EXPECT_TRUE(layout->IsVisible());

    NotifyRecorder recorder(&host_->pm());
    EXPECT_TRUE(indicator->Activate());
    ASSERT_EQ(recorder.Entries().size(), 1u);
    EXPECT_EQ(recorder.Entries()[0].type, L"selectchanged");
    EXPECT_EQ(recorder.Entries()[0].sender, L"");
    EXPECT_EQ(recorder.Entries()[0].wParam, 0u);
    indicator->SetVisible(false);
    EXPECT_FALSE(indicator->Activate());
    EXPECT_EQ(recorder.Entries().size(), 1u);
}

TEST_F(PowerIndicator, TwoIndicatorsInOneWindowStayApart) {
    CMpDevicePowerUI* mouse = Build(2);
    CMpDevicePowerUI* pad = Build(3);
    ASSERT_NE(mouse, nullptr);
    ASSERT_NE(pad, nullptr);
    pad->SetPowerInfo(Record(90, 1, 0, 1).data(), 6);
    mouse->SetPowerInfo(Record(15, 2, 1, 0).data(), 6);
    const Shown m = Read(mouse);
    const Shown p = Read(pad);
    EXPECT_EQ(m.label, L"15%");
    EXPECT_TRUE(m.logoVisible);
    EXPECT_EQ(m.status, L"file='power/power.png'");
    EXPECT_EQ(p.label, L"90%");
    EXPECT_EQ(p.bar, 10);
    EXPECT_EQ(p.status, L"file='power/powering.png'");
    EXPECT_EQ(p.phoneTip, L"iPhone");
    pad->ShowPowerLayout(false);
    EXPECT_TRUE(pages::FindInSubtree(mouse, L"device_power_Layout")->IsVisible());
}

// ---- the power poll against the simulated mouse and pad ----

class PowerPoll : public PowerIndicator {
protected:
    void SetUp() override {
        PowerIndicator::SetUp();
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
    }
    void TearDown() override {
        ch_.m_bOpened = 0;
        ch_.m_wiredHid.Close();
        ch_.m_receiverHid.Close();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
        PowerIndicator::TearDown();
    }
    bool OpenOn(const std::shared_ptr<sim::SimDevice>& device, bool receiver) {
        const std::string path =
            bus_->PathOf(device, 1, sim::SimCommandHidDevice::kCommandCollection);
        const CDuiString wide = CDuiString::FromUtf8(path);
        CHidDevice& hid = receiver ? ch_.m_receiverHid : ch_.m_wiredHid;
        if (path.empty() || !hid.Open(wide.GetData(), TRUE, TRUE, TRUE, FALSE)) {
            return false;
        }
        ch_.m_bOpened = 1;
        ch_.SetLinkMode(receiver ? 2 : 1);
        // Short time-outs: a lost reply costs little, and its window passes soon.
        CHidCommandChannel::Timeouts quick;
        quick.wired = quick.receiver = 250;
        quick.receiverShort = 100;
        ch_.SetTimeouts(quick);
        receiver_ = receiver;
        return true;
    }
    // One power poll as the mouse and the pad run it every five seconds: nothing unless the
    // channel is open (and, for the mouse, the link answers); the wireless flag says whether the
    // record came through the receiver.
    void Poll(CMpDevicePowerUI* indicator, bool askLink) {
        if (!ch_.IsOpen() || (askLink && !ch_.QueryLinkStatus())) {
            return;
        }
        DevicePowerInfo record;
        if (ch_.ReadPowerStatus(reinterpret_cast<BYTE*>(&record), sizeof record, 0) != 1) {
            return;
        }
        record.wireless = receiver_ ? 1 : 0;
        indicator->SetPowerInfo(reinterpret_cast<const std::uint8_t*>(&record), sizeof record);
    }

    std::shared_ptr<sim::SimBus> bus_;
    CHidCommandChannel ch_;
    bool receiver_ = false;
};

TEST_F(PowerPoll, MouseThroughItsReceiver) {
    auto mouse = sim::MakeSimMouse();
    ASSERT_TRUE(bus_->Plug(mouse.receiver));
    ASSERT_TRUE(OpenOn(mouse.receiver, true));
    CMpDevicePowerUI* indicator = Build(2);
    ASSERT_NE(indicator, nullptr);

    Poll(indicator, true);
    Shown shown = Read(indicator);
    EXPECT_EQ(shown.label, L"80%");
    EXPECT_EQ(shown.bar, 20);
    EXPECT_EQ(shown.status, L"file='power/power.png'");
    EXPECT_TRUE(shown.logoVisible);

    // On the charger: the bar hides behind the wireless charging picture.
    mouse.device->EditMemory([](sim::SimCommandMemory& m) {
        m.power[0] = 81;
        m.power[1] = 1;
    });
    Poll(indicator, true);
    shown = Read(indicator);
    EXPECT_EQ(shown.label, L"81%");
    EXPECT_FALSE(shown.barVisible);
    EXPECT_EQ(shown.status, L"file='power/wuxian_powering.png'");

    // A refused read, a lost reply and a switched-off mouse leave the last display.
    mouse.device->EditMemory([](sim::SimCommandMemory& m) { m.power[0] = 12; });
    mouse.device->InjectFault(sim::SimCommandFault::StatusError, 1, cmd::kOpReadPowerStatus);
    Poll(indicator, true);
    EXPECT_EQ(Read(indicator), shown);
    mouse.device->InjectFault(sim::SimCommandFault::NoReply, 1, cmd::kOpReadPowerStatus);
    Poll(indicator, true);
    EXPECT_EQ(Read(indicator), shown);
    mouse.device->WaitIdle();
    mouse.Receiver().SetLinked(false);
    Poll(indicator, true);
    EXPECT_EQ(Read(indicator), shown);

    // Back on: the next poll shows the battery as it is now (the lost reply costs no more).
    mouse.Receiver().SetLinked(true);
    mouse.device->EditMemory([](sim::SimCommandMemory& m) { m.power[1] = 2; });
    Poll(indicator, true);
    shown = Read(indicator);
    EXPECT_EQ(shown.label, L"12%");
    EXPECT_EQ(shown.bar, 88);
    EXPECT_TRUE(shown.barVisible);
    EXPECT_EQ(shown.status, L"file='power/power.png'");
}

TEST_F(PowerPoll, MousePadAndThePhoneOnIt) {
    auto pad = sim::MakeSimMousePad();
    ASSERT_TRUE(bus_->Plug(pad));
    ASSERT_TRUE(OpenOn(pad, false));
    auto* device = static_cast<sim::SimCommandDevice*>(&pad->Port());
    CMpDevicePowerUI* indicator = Build(3);
    ASSERT_NE(indicator, nullptr);

    struct Step {
        int level;
        int charge;
        int phone;
        Shown shown;
    };
    const Step steps[] = {
        {100,
         0,
         1,
         {L"100%", 0, true, L"file='power/powered.png'", false, L"iPhone",
          L"file='power/Phone_type_iphone.png'"}},
        {40,
         1,
         2,
         {L"40%", 60, true, L"file='power/powering.png'", false, L"Samsung phone",
          L"file='power/Phone_type_samsung.png'"}},
        {40,
         1,
         3,
         {L"40%", 60, true, L"file='power/powering.png'", false, L"Other phone",
          L"file='power/Phone_type_other.png'"}},
        {200,
         2,
         0,
         {L"100%", 0, true, L"file='power/power.png'", false, L"No phone on the pad",
          L"file='power/Phone_type_no_device.png'"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.level * 10 + s.phone);
        device->EditMemory([&](sim::SimCommandMemory& m) {
            m.power[0] = static_cast<std::uint8_t>(s.level);
            m.power[1] = static_cast<std::uint8_t>(s.charge);
            m.power[5] = static_cast<std::uint8_t>(s.phone);
        });
        Poll(indicator, false);
        EXPECT_EQ(Read(indicator), s.shown);
    }

    // Faults leave the last display: a refused read, a lost reply, a closed channel.
    const Shown last = Read(indicator);
    device->EditMemory([](sim::SimCommandMemory& m) { m.power[5] = 1; });
    device->InjectFault(sim::SimCommandFault::StatusError, 1, cmd::kOpReadPowerStatus);
    Poll(indicator, false);
    EXPECT_EQ(Read(indicator), last);
    device->InjectFault(sim::SimCommandFault::NoReply, 1, cmd::kOpReadPowerStatus);
    Poll(indicator, false);
    EXPECT_EQ(Read(indicator), last);
    device->WaitIdle();
    ch_.m_bOpened = 0;
    Poll(indicator, false);
    EXPECT_EQ(Read(indicator), last);
    ch_.m_bOpened = 1;
    Poll(indicator, false);
    EXPECT_EQ(Read(indicator).phoneTip, L"iPhone");
}

}  // namespace
}  // namespace pagetest
