// The hidraw backend over a sysfs tree made in a temporary folder, with FIFOs standing in for
// the device nodes (what is written to one comes back as input, like a device that echoes).
#include "platform/hid/Hidraw.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sim/Descriptors.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class HidrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        sys_ = xdg_.Root() / "sys";
        dev_ = xdg_.Root() / "dev";
        fs::create_directories(dev_);
        // A USB keyboard's interface 1 with its five collections.
        fs::path usb = sys_ / "devices/pci0/usb1/1-2";
        WriteFile(usb / "idVendor", "3738\n");
        WriteFile(usb / "idProduct", "00ba\n");
        WriteFile(usb / "bcdDevice", "0105\n");
        WriteFile(usb / "1-2:1.1/bInterfaceNumber", "01\n");
        AddNode("hidraw3", usb / "1-2:1.1/0003:3738:00BA.0005", "HID_ID=0003:00003738:000000BA\n",
                sim::BuildReportDescriptor(sim::StandardInterface1(true)));
        // A Bluetooth device with one collection: no interface number.
        AddNode("hidraw4", sys_ / "devices/virtual/bt/0005:046D:B012.0007",
                "HID_ID=0005:0000046D:0000B012\n",
                sim::BuildReportDescriptor({sim::NotifyCollection()}));
        // A node whose descriptor does not parse is left out.
        AddNode("hidraw9", sys_ / "devices/virtual/x/0003:0001:0001.0009", "HID_ID=0003:1:1\n",
                Bytes{0x05, 0x01, 0xA1, 0x01});
        backend_ = hid::MakeHidrawBackendAt(sys_.string(), dev_.string());
    }

    void AddNode(const std::string& name, const fs::path& hidDir, const std::string& uevent,
                 const Bytes& descriptor) {
        WriteFile(hidDir / "uevent", uevent);
        WriteFile(hidDir / "report_descriptor", std::string(descriptor.begin(), descriptor.end()));
        fs::path cls = sys_ / "class/hidraw" / name;
        fs::create_directories(cls);
        fs::remove(cls / "device");
        fs::create_directory_symlink(hidDir, cls / "device");
        fs::path node = dev_ / name;
        if (!fs::exists(node)) {
            ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
        }
    }

    std::string Path(const char* markers, const char* node) {
        return std::string("hid#") + markers + "#" + (dev_ / node).string();
    }

    testenv::TempXdg xdg_;
    fs::path sys_, dev_;
    std::shared_ptr<hid::Backend> backend_;
};

}  // namespace

TEST_F(HidrawTest, EnumeratesEveryCollectionWithWindowsStylePaths) {
    std::vector<hid::InterfaceInfo> list;
    ASSERT_TRUE(backend_->Enumerate(list));
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].path, Path("vid_3738&pid_00ba&mi_01&col01", "hidraw3"));
    EXPECT_EQ(list[3].path, Path("vid_3738&pid_00ba&mi_01&col04", "hidraw3"));
    EXPECT_EQ(list[3].usagePage, 0xFF1C);
    EXPECT_EQ(list[3].usage, 0x92);
    EXPECT_EQ(list[3].interfaceNumber, 1);
    EXPECT_EQ(list[3].collection, 4);
    EXPECT_EQ(list[3].attributes.VendorID, 0x3738);
    EXPECT_EQ(list[3].attributes.ProductID, 0xBA);
    EXPECT_EQ(list[3].attributes.VersionNumber, 0x0105);
    EXPECT_EQ(list[5].path, Path("vid_046d&pid_b012", "hidraw4"));
    EXPECT_EQ(list[5].interfaceNumber, -1);
    EXPECT_EQ(list[5].collection, 0);
    // A second pass gives the same answer (from the cache).
    std::vector<hid::InterfaceInfo> again;
    ASSERT_TRUE(backend_->Enumerate(again));
    ASSERT_EQ(again.size(), list.size());
    EXPECT_EQ(again[3].path, list[3].path);
}

TEST_F(HidrawTest, CollectionsShareTheNodeAndSeeOnlyTheirOwnReports) {
    hid::OpenMode rw;
    rw.write = true;
    hid::IoStatus s;
    auto cmd = backend_->Open(Path("vid_3738&pid_00ba&mi_01&col04", "hidraw3"), rw, &s);
    auto notify = backend_->Open(Path("vid_3738&pid_00BA&MI_01&COL03", "hidraw3"), rw, &s);
    ASSERT_TRUE(cmd && notify);
    EXPECT_EQ(cmd->GetCaps().InputReportByteLength, 64);
    Bytes buf(64);
    std::size_t n = 0;
    // Start both readers' pump, then let the "device" echo a command report.
    EXPECT_EQ(notify->Read(buf.data(), 3, &n, 10, nullptr), hid::IoStatus::Timeout);
    Bytes req(64, 0);
    req[0] = 4;
    req[3] = 0xAA;
    ASSERT_EQ(cmd->Write(req.data(), req.size(), &n, 1000, nullptr), hid::IoStatus::Ok);
    ASSERT_EQ(cmd->Read(buf.data(), buf.size(), &n, 5000, nullptr), hid::IoStatus::Ok);
    EXPECT_EQ(buf[3], 0xAA);
    EXPECT_EQ(notify->Read(buf.data(), 3, &n, 50, nullptr), hid::IoStatus::Timeout);

    // A notification arriving on the node goes to the notification collection only.
    int fd = ::open((dev_ / "hidraw3").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const std::uint8_t note[] = {3, 0x02, 0x04};
    ASSERT_EQ(::write(fd, note, sizeof note), 3);
    ::close(fd);
    ASSERT_EQ(notify->Read(buf.data(), 3, &n, 5000, nullptr), hid::IoStatus::Ok);
    EXPECT_EQ(buf[1], 0x02);
    EXPECT_EQ(buf[2], 0x04);
    EXPECT_EQ(cmd->Read(buf.data(), buf.size(), &n, 50, nullptr), hid::IoStatus::Timeout);
}

TEST_F(HidrawTest, OutputReportFallsBackToWriteWithoutTheRequest) {
    hid::OpenMode rw;
    rw.write = true;
    auto cmd = backend_->Open(Path("vid_3738&pid_00ba&mi_01&col04", "hidraw3"), rw, nullptr);
    ASSERT_TRUE(cmd);
    int fd = ::open((dev_ / "hidraw3").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    Bytes req(64, 0);
    req[0] = 4;
    req[3] = 0x11;
    // A FIFO knows no output-report request, so the report goes out as a write.
    ASSERT_EQ(cmd->SetOutputReport(req.data(), req.size()), hid::IoStatus::Ok);
    std::uint8_t got[64] = {};
    ASSERT_EQ(::read(fd, got, sizeof got), 64);
    EXPECT_EQ(got[3], 0x11);
    ::close(fd);
}

TEST_F(HidrawTest, PathsAreCheckedAgainstTheNodeBeforeOpening) {
    std::string good = Path("vid_3738&pid_00ba&mi_01&col04", "hidraw3");
    EXPECT_TRUE(backend_->Probe(good));
    const std::string bad[] = {
        Path("vid_3738&pid_00bb&mi_01&col04", "hidraw3"),  // other product
        Path("vid_3738&pid_00ba&mi_00&col04", "hidraw3"),  // other interface
        Path("vid_3738&pid_00ba&mi_01&col06", "hidraw3"),  // no such collection
        Path("vid_3738&pid_00ba&mi_01", "hidraw3"),        // several collections: col needed
        Path("vid_046d&pid_b012&col01", "hidraw4"),        // one collection: no col
        Path("vid_046d&pid_b012&mi_00", "hidraw4"),        // not a USB interface
        "hid#vid_3738&pid_00ba&mi_01&col04#/etc/passwd",   // not a node of the device folder
        Path("vid_3738&pid_00ba&mi_01&col04", "hidraw3/../hidraw3"),
        Path("vid_3738&pid_00ba&mi_01&col04", "hidraw7"),  // no such node
    };
    for (const auto& p : bad) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(backend_->Probe(p));
        hid::IoStatus s = hid::IoStatus::Ok;
        EXPECT_FALSE(backend_->Open(p, {}, &s));
        EXPECT_NE(s, hid::IoStatus::Ok);
    }
    EXPECT_TRUE(backend_->Probe(Path("vid_046d&pid_b012", "hidraw4")));

    // Another device takes the node's number: the old path no longer probes or opens.
    fs::path usb = sys_ / "devices/pci0/usb1/1-3";
    WriteFile(usb / "idVendor", "3738\n");
    WriteFile(usb / "idProduct", "00bb\n");
    WriteFile(usb / "bcdDevice", "0100\n");
    WriteFile(usb / "1-3:1.1/bInterfaceNumber", "01\n");
    AddNode("hidraw3", usb / "1-3:1.1/0003:3738:00BB.000A", "HID_ID=0003:00003738:000000BB\n",
            sim::BuildReportDescriptor(sim::StandardInterface1(true)));
    EXPECT_FALSE(backend_->Probe(good));
    EXPECT_FALSE(backend_->Open(good, {}, nullptr));
    EXPECT_TRUE(backend_->Probe(Path("vid_3738&pid_00bb&mi_01&col04", "hidraw3")));
}

TEST_F(HidrawTest, TheSameKeyboardPluggedBackOnTheSameNodeIsAnotherInstance) {
    const std::string path = Path("vid_3738&pid_00ba&mi_01&col04", "hidraw3");
    const std::string before = backend_->Instance(path);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, backend_->Instance(path));  // unchanged while it stays
    // Pulled and plugged back into the same port between two looks: same topology, same node
    // name, so the same path, but the kernel numbered its HID device anew.
    fs::path usb = sys_ / "devices/pci0/usb1/1-2";
    AddNode("hidraw3", usb / "1-2:1.1/0003:3738:00BA.0006", "HID_ID=0003:00003738:000000BA\n",
            sim::BuildReportDescriptor(sim::StandardInterface1(true)));
    EXPECT_TRUE(backend_->Probe(path));
    const std::string after = backend_->Instance(path);
    EXPECT_FALSE(after.empty());
    EXPECT_NE(before, after);
    // Gone: no instance at all.
    fs::remove(dev_ / "hidraw3");
    EXPECT_TRUE(backend_->Instance(path).empty());
    EXPECT_TRUE(backend_->Instance(Path("vid_3738&pid_00ba&mi_01&col04", "hidraw7")).empty());
}

TEST(HidrawSystem, ListingTheRealSystemSucceeds) {
    // Whatever this machine has (often nothing), listing works and every path reads back.
    std::vector<hid::InterfaceInfo> list;
    ASSERT_TRUE(hid::MakeHidrawBackend()->Enumerate(list));
    for (const auto& i : list) {
        hid::PathParts p = hid::ParsePath(i.path);
        EXPECT_TRUE(p.hasVid && p.hasPid);
        EXPECT_EQ(p.vid, i.attributes.VendorID);
    }
}
