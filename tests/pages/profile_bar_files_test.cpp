// The profile bar against damaged list files, failed writes, a request from another thread, a
// second bar in the same window, and a device that follows the selected profile.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <set>
#include <thread>

#include "link/Profiledata.h"
#include "tests/pages/ProfileBarFixture.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/FileModes.h"
#include "tests/support/PlantedLink.h"

namespace pagetest {
namespace {

using AddResult = CDeviceProfileUI::AddResult;

// Files larger than the limit cannot be written while it lives (the write fails with EFBIG
// instead of raising a signal).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    sighandler_t oldHandler_;
};

TEST_F(ProfileBarTest, ADamagedListIsKeptAsideAndRepairedWithoutTouchingProfiles) {
    struct Case {
        const char* what;
        std::function<std::string(const std::vector<std::string>& ids)> listText;
        std::vector<std::string> names;  // what the repaired list holds, in order
        int select;
    };
    const Case cases[] = {
        {"truncated",
         [](const auto& ids) {
             return R"({"profilelist":[{"profilename":"A","profileUUID":")" + ids[0] + "\"},";
         },
         {"Profile 1"},
         0},
        {"list of the wrong type",
         [](const auto&) { return std::string(R"({"profilelist":"A","profileselect":0})"); },
         {"Profile 1"},
         0},
        {"entries of the wrong type",
         [](const auto& ids) {
             return R"({"profilelist":[7,{"profilename":"B","profileUUID":")" + ids[1] +
                    R"("},null],"profileselect":1})";
         },
         {"B"},
         0},
        {"huge selection",
         [](const auto& ids) {
             return R"({"profilelist":[{"profilename":"A","profileUUID":")" + ids[0] +
                    R"("},{"profilename":"B","profileUUID":")" + ids[1] +
                    R"("}],"profileselect":2147483647})";
         },
         {"A", "B"},
         0},
        {"selection as text",
         [](const auto& ids) {
             return R"({"profilelist":[{"profilename":"A","profileUUID":")" + ids[0] +
                    R"("},{"profilename":"B","profileUUID":")" + ids[1] +
                    R"("}],"profileselect":"1"})";
         },
         {"A", "B"},
         0},
        {"entry without an id",
         [](const auto& ids) {
             return R"({"profilelist":[{"profilename":"A"},{"profilename":"B","profileUUID":")" +
                    ids[1] + R"("}],"profileselect":0})";
         },
         {"A", "B"},
         0},
        {"id that leaves the folder",
         [](const auto&) {
             return std::string(
                 R"({"profilelist":[{"profilename":"A","profileUUID":"../../escape"}],"profileselect":0})");
         },
         {"A"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        const auto ids = Seed({"A", "B"});
        const std::string damaged = c.listText(ids);
        ASSERT_TRUE(core::WriteFileAtomic(ListFile(), damaged));
        auto profilesBefore = FolderBytes(folder_);
        profilesBefore.erase("ProfileList.ini");

        PageHost host{"<DeviceProfileUI/>", 1000, 100};
        auto* bar = NextStartBar(host);
        ASSERT_NE(bar, nullptr);
        bar->LoadProfiles();

        std::string kept;
        ASSERT_TRUE(core::ReadWholeFile(folder_ / "ProfileList.ini.bad", kept));
        EXPECT_EQ(kept, damaged);
        auto after = FolderBytes(folder_);
        for (const auto& [name, bytes] : profilesBefore) {
            ASSERT_TRUE(after.count(name)) << name << " was removed";
            EXPECT_EQ(after[name], bytes) << name << " was changed";
        }
        EXPECT_EQ(ListNames(), c.names);
        EXPECT_EQ(List()["profileselect"].asInt(), c.select);
        EXPECT_EQ(bar->GetSelectedProfileIndex(), c.select);
        // Every entry points at a profile file of its own in the folder, the selected one too.
        const Json::Value list = List();
        for (const Json::Value& entry : list["profilelist"]) {
            const std::string id = entry["profileUUID"].asString();
            ASSERT_TRUE(CBasicProfiledata::IsSafeFileStem(id)) << id;
            EXPECT_TRUE(std::filesystem::exists(folder_ / (id + ".Json"))) << id;
        }
        EXPECT_EQ(bar->GetSelectedProfileId().ToUtf8(),
                  list["profilelist"][c.select]["profileUUID"].asString());
        EXPECT_FALSE(std::filesystem::exists(folder_ / ".Json"));
        host.DestroyWindow();
    }
}

// Damaged lists found at one start after another: each is kept in a copy of its own (the newest
// as "ProfileList.ini.bad", the older ones as ".bad.1" and on), five at most, the oldest going
// first, and each copy is named in one log line.
TEST_F(ProfileBarTest, DamagedListsInARowEachKeepACopyOfTheirOwn) {
    auto copy = [this](int age) {
        return folder_ / ("ProfileList.ini.bad" + (age == 0 ? "" : "." + std::to_string(age)));
    };
    auto damaged = [](int start) {
        return R"({"profilelist":[{"profilename":"Start )" + std::to_string(start) + R"("},)";
    };
    constexpr int kStarts = core::kKeptAsideCopies + 1;
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(core::WriteFileAtomic(ListFile(), damaged(start)));
        testenv::DebugCapture log;
        PageHost host{"<DeviceProfileUI/>", 1000, 100};
        auto* bar = NextStartBar(host);
        ASSERT_NE(bar, nullptr);
        bar->LoadProfiles();
        EXPECT_EQ(ListNames(), std::vector<std::string>{"Profile 1"}) << "repaired";

        const int kept = std::min(start, core::kKeptAsideCopies);
        for (int age = 0; age < kept; ++age) {
            std::string bytes;
            ASSERT_TRUE(core::ReadWholeFile(copy(age), bytes)) << age;
            EXPECT_EQ(bytes, damaged(start - age)) << age;
        }
        EXPECT_FALSE(std::filesystem::exists(copy(kept))) << "the oldest goes";
        const std::string& text = log.Text();
        std::size_t lines = 0;
        for (std::size_t at = text.find(" kept aside as "); at != std::string::npos;
             at = text.find(" kept aside as ", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, 1u) << text;
        EXPECT_NE(text.find(ListFile().string() + " kept aside as ProfileList.ini.bad"),
                  std::string::npos)
            << text;
        host.DestroyWindow();
    }
}

// A list that is a link and cannot be read through it is set aside as the link itself; the
// repaired list is a file of its own, next to the profile file made for it.
TEST_F(ProfileBarTest, AListThatIsALinkIsSetAsideItself) {
    int n = 0;
    for (const testenv::LinkKind& kind : testenv::kLinkKinds) {
        SCOPED_TRACE(kind.name);
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        testenv::PlantedLink link(ListFile(), kind.target,
                                  xdg_.Root() / ("elsewhere" + std::to_string(++n)));
        PageHost host{"<DeviceProfileUI/>", 1000, 100};
        auto* bar = NextStartBar(host);
        ASSERT_NE(bar, nullptr);
        bar->LoadProfiles();
        EXPECT_EQ(ListNames(), std::vector<std::string>{"Profile 1"});
        const std::string id = List()["profilelist"][0]["profileUUID"].asString();
        EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / (id + ".Json"))) << id;
        link.ExpectOwnFileAt();
        link.ExpectKeptAsideUnfollowed(folder_);
        host.DestroyWindow();
    }
}

// A damaged list that cannot be kept aside (a folder holds the copy's name) is not replaced: the
// bar shows a repaired list, writes nothing and says why.
TEST_F(ProfileBarTest, ADamagedListThatCannotBeKeptAsideIsNotReplaced) {
    const std::string damaged = R"({"profilelist":[{"profilename":"Mine"},)";
    ASSERT_TRUE(core::WriteFileAtomic(ListFile(), damaged));
    std::filesystem::create_directory(folder_ / "ProfileList.ini.bad");
    testenv::DebugCapture log;
    Start();
    EXPECT_EQ(ComboNames(), std::vector<std::string>{"Profile 1"});
    std::string bytes;
    ASSERT_TRUE(core::ReadWholeFile(ListFile(), bytes));
    EXPECT_EQ(bytes, damaged);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) {
        names.insert(e.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"ProfileList.ini", "ProfileList.ini.bad"}))
        << "no profile file, no temporary";
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "ProfileList.ini.bad"));
    EXPECT_NE(log.Text().find("could not be kept aside; it is not replaced"), std::string::npos)
        << log.Text();
}

// A name with bytes that are not UTF-8 (a list edited by hand in another encoding) shows what
// can be read: one U+FFFD for each bad part, the rest of the name as it is. The list is stored as
// shown (the list as it was kept aside), so the next start shows the same names.
TEST_F(ProfileBarTest, ANameWithAnInvalidByteShowsAReplacementAndTheRest) {
    const auto ids = Seed({"A", "B"});
    const std::string list =
        "{\"profilelist\":[{\"profilename\":\"Pro\xE9"
        "file 1\",\"profileUUID\":\"" +
        ids[0] + "\"},{\"profilename\":\"\xE9\x85\x8D\xE7\xBD\xAE \xF0\x9F\x8E\"," +
        "\"profileUUID\":\"" + ids[1] + "\"}],\"profileselect\":1}";
    ASSERT_TRUE(core::WriteFileAtomic(ListFile(), list));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        PageHost host{"<DeviceProfileUI/>", 1000, 100};
        auto* bar = NextStartBar(host);
        ASSERT_NE(bar, nullptr);
        bar->LoadProfiles();
        auto* combo = host.Find<CComboUI>(L"device_profile_combo");
        ASSERT_EQ(combo->GetCount(), 2);
        EXPECT_EQ(combo->GetItemAt(0)->GetText().str(), L"Pro\uFFFDfile 1");
        EXPECT_EQ(combo->GetItemAt(1)->GetText().str(), L"\u914D\u7F6E \uFFFD");
        EXPECT_EQ(host.Find<CControlUI>(L"device_profile_name_edit")->GetText().str(),
                  L"\u914D\u7F6E \uFFFD");
        EXPECT_EQ(bar->GetSelectedProfileId().ToUtf8(), ids[1]);
        host.DestroyWindow();
    }
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"Pro\xEF\xBF\xBD"
                                                     "file 1",
                                                     "\xE9\x85\x8D\xE7\xBD\xAE \xEF\xBF\xBD"}));
    std::string kept;
    ASSERT_TRUE(core::ReadWholeFile(folder_ / "ProfileList.ini.bad", kept));
    EXPECT_EQ(kept, list);
}

// A list longer than a device may have (made by hand or by another program): the whole of it is
// kept aside, the first fifty entries stay, and only they get profile files.
TEST_F(ProfileBarTest, AListOfThousandsIsCutToFiftyAndOnlyTheKeptGetFiles) {
    struct Case {
        const char* what;
        bool withIds;
        int select;    // stored in the long list
        int selected;  // after the cut
    };
    const Case cases[] = {
        {"entries without ids, the selection beyond the cut", false, 2000, 0},
        {"entries with ids, the selection among the kept", true, 7, 7},
    };
    constexpr int kEntries = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::string text = R"({"profilelist":[)";
        for (int i = 0; i < kEntries; ++i) {
            text += (i == 0 ? "" : ",") + std::string(R"({"profilename":"P)") + std::to_string(i) +
                    "\"";
            if (c.withIds) {
                text += R"(,"profileUUID":"id_)" + std::to_string(i) + "\"";
            }
            text += "}";
        }
        text += R"(],"profileselect":)" + std::to_string(c.select) + "}";
        ASSERT_TRUE(core::WriteFileAtomic(ListFile(), text));

        PageHost host{"<DeviceProfileUI/>", 1000, 100};
        auto* bar = NextStartBar(host);
        ASSERT_NE(bar, nullptr);
        bar->LoadProfiles();

        std::string kept;
        ASSERT_TRUE(core::ReadWholeFile(folder_ / "ProfileList.ini.bad", kept));
        EXPECT_EQ(kept, text);
        std::vector<std::string> first;
        for (int i = 0; i < CDeviceProfileUI::kMaxProfiles; ++i) {
            first.push_back("P" + std::to_string(i));
        }
        EXPECT_EQ(ListNames(), first);
        EXPECT_EQ(host.Find<CComboUI>(L"device_profile_combo")->GetCount(),
                  CDeviceProfileUI::kMaxProfiles);
        EXPECT_EQ(List()["profileselect"].asInt(), c.selected);
        EXPECT_EQ(bar->GetSelectedProfileIndex(), c.selected);
        // Entries given an id here get their profile file; nothing else is written.
        std::set<std::string> ids;
        const Json::Value list = List();
        for (const Json::Value& entry : list["profilelist"]) {
            ids.insert(entry["profileUUID"].asString() + ".Json");
        }
        std::set<std::string> files;
        for (const auto& [name, bytes] : FolderBytes(folder_)) {
            if (name != "ProfileList.ini" && name != "ProfileList.ini.bad") {
                files.insert(name);
            }
        }
        EXPECT_EQ(files, c.withIds ? std::set<std::string>() : ids);
        host.DestroyWindow();
    }
}

// A folder where the list file should be: nothing can be kept there, so nothing is written for it,
// start after start, and the log says so once a start.
TEST_F(ProfileBarTest, AFolderInPlaceOfTheListGetsNoProfileFiles) {
    std::filesystem::create_directories(ListFile());
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        testenv::DebugCapture log;
        PageHost host{"<DeviceProfileUI/>", 1000, 100};
        auto* bar = NextStartBar(host);
        ASSERT_NE(bar, nullptr);
        bar->LoadProfiles();
        EXPECT_EQ(host.Find<CComboUI>(L"device_profile_combo")->GetCount(), 1);
        // No profile is selected, so the device names no profile file either.
        EXPECT_TRUE(bar->GetSelectedProfileId().IsEmpty());
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_)) {
            names.push_back(e.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"ProfileList.ini"});
        EXPECT_TRUE(std::filesystem::is_empty(ListFile()));
        std::size_t lines = 0;
        for (std::size_t at = log.Text().find("is not a file"); at != std::string::npos;
             at = log.Text().find("is not a file", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, 1u) << log.Text();
        host.DestroyWindow();
    }
}

TEST_F(ProfileBarTest, AFailedWriteLeavesTheComboAsTheFilesAreAndSaysSo) {
    Seed({"Main", "Second"});
    Start();
    const auto importFile = xdg_.Root() / "Big.json";
    WriteJson(importFile, ReadJson(template_));
    const auto before = FolderBytes(folder_);
    std::string listText = before.at("ProfileList.ini");
    {
        // Profile files (the keyboard template is large) cannot be written; the list could be.
        FileSizeLimit limit(listText.size() + 400);
        EXPECT_EQ(bar_->AddProfile(), AddResult::WriteFailed);
        EXPECT_EQ(bar_->CopyProfile(), AddResult::WriteFailed);
        EXPECT_EQ(bar_->ImportProfile(core::FromPath(importFile), {}), AddResult::WriteFailed);
    }
    EXPECT_EQ(FolderBytes(folder_), before);
    EXPECT_EQ(ComboNames(), (std::vector<std::string>{"Main", "Second"}));
    {
        // Now the list itself cannot grow.
        FileSizeLimit limit(listText.size());
        EXPECT_EQ(bar_->RenameProfile(L"A much longer name"), CDeviceProfileUI::kRenameWriteFailed);
    }
    EXPECT_EQ(FolderBytes(folder_), before);
    EXPECT_EQ(ComboNames(), (std::vector<std::string>{"Main", "Second"}));
    EXPECT_EQ(bar_->GetEditedProfileName(), L"Main");
}

TEST_F(ProfileBarTest, AListShorterThanTheComboIsAppendedToNotPadded) {
    Seed({"A", "B", "C"});
    Start();
    // The list loses two entries behind the bar's back.
    Json::Value list = List();
    list["profilelist"].resize(1);
    WriteJson(ListFile(), list);
    ASSERT_EQ(bar_->AddProfile(), AddResult::Added);
    const Json::Value after = List();
    ASSERT_EQ(after["profilelist"].size(), 2u);
    for (const Json::Value& entry : after["profilelist"]) {
        EXPECT_TRUE(entry.isObject());
        EXPECT_TRUE(entry["profileUUID"].isString());
        EXPECT_TRUE(entry["profilename"].isString());
    }
    EXPECT_EQ(after["profilelist"][1]["profilename"].asString(), "Profile 1");

    // Combo item 1 ("B") is no longer entry 1 ("Profile 1"): nothing acts on the wrong profile.
    const auto before = FolderBytes(folder_);
    ASSERT_TRUE(Combo()->SelectItem1(1, false, false));
    EXPECT_FALSE(bar_->DeleteProfile());
    EXPECT_FALSE(bar_->RestoreDefaultProfile());
    EXPECT_EQ(bar_->RenameProfile(L"Z"), CDeviceProfileUI::kRenameWriteFailed);
    EXPECT_EQ(bar_->CopyProfile(), AddResult::NothingToDo);
    EXPECT_FALSE(bar_->SelectProfile(1, false));
    auto afterOps = FolderBytes(folder_);
    for (const auto& [name, bytes] : before) {
        if (name != "ProfileList.ini") {
            EXPECT_EQ(afterOps[name], bytes) << name;
        }
    }
}

TEST_F(ProfileBarTest, ARestoreRequestedOnAnotherThreadRunsOnceOnTheUiThread) {
    const auto ids = Seed({"Main"});
    Start();
    const auto file = folder_ / (ids[0] + ".Json");
    Json::Value changed = ReadJson(file);
    changed["Device"][0]["LightInfo"]["Red"] = 99;
    WriteJson(file, changed);
    msg::PumpMessages();

    std::thread worker([this] {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(bar_->RestoreDefaultProfile());
        }
    });
    worker.join();
    EXPECT_EQ(ReadJson(file), changed) << "nothing ran on the worker";
    EXPECT_EQ(msg::PumpMessages(), 1) << "three requests, one run";
    Json::Value expected = ReadJson(template_);
    expected["profilename"] = "Main";
    expected["profileUUID"] = ids[0];
    EXPECT_EQ(ReadJson(file), expected);
}

TEST_F(ProfileBarTest, ARestoreQueuedForABarThatIsGoneDoesNothing) {
    Start();
    std::thread worker([this] { bar_->RestoreDefaultProfile(); });
    worker.join();
    host_.DestroyWindow();
    msg::PumpMessages();
    SUCCEED() << "the queued request found no bar and ran nothing";
}

TEST_F(ProfileBarTest, TwoBarsInOneWindowStayApart) {
    PageHost host{"<DeviceProfileUI/><DeviceProfileUI/>", 1000, 200};
    ASSERT_TRUE(host.Open());
    auto bars = host.pm().FindSubControlsByClass(host.pm().GetRoot(), L"DeviceProfileUI");
    ASSERT_EQ(bars.size(), 2u);
    auto* keyboard = dynamic_cast<CDeviceProfileUI*>(bars[0]);
    auto* headset = dynamic_cast<CDeviceProfileUI*>(bars[1]);
    const auto headsetFolder = xdg_.Root() / "profiles" / "HD";
    keyboard->SetDeviceKind(1);
    keyboard->SetProfilePaths(core::FromPath(folder_) + L"/", core::FromPath(template_));
    headset->SetDeviceKind(7);
    headset->SetProfilePaths(core::FromPath(headsetFolder) + L"/",
                             core::FromPath(FactoryProfile("HD")));
    keyboard->LoadProfiles();
    headset->LoadProfiles();
    EXPECT_EQ(keyboard->AddProfile(), AddResult::Added);
    EXPECT_EQ(keyboard->AddProfile(), AddResult::Added);
    EXPECT_EQ(headset->RenameProfile(L"Studio"), CDeviceProfileUI::kRenameDone);

    auto comboOf = [&](CControlUI* bar) {
        return dynamic_cast<CComboUI*>(
            host.pm().FindSubControlByName(bar, L"device_profile_combo"));
    };
    EXPECT_EQ(comboOf(keyboard)->GetCount(), 3);
    EXPECT_EQ(comboOf(headset)->GetCount(), 1);
    EXPECT_EQ(comboOf(headset)->GetItemAt(0)->GetText(), L"Studio");
    EXPECT_EQ(keyboard->GetEditedProfileName(), L"Profile 1");
    EXPECT_EQ(headset->GetEditedProfileName(), L"Studio");
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"Profile 1", "Profile 2", "Profile 3"}));
    const Json::Value headsetList = ReadJson(headsetFolder / "ProfileList.ini");
    ASSERT_EQ(headsetList["profilelist"].size(), 1u);
    EXPECT_EQ(headsetList["profilelist"][0]["profilename"].asString(), "Studio");
    // Each bar shows the tabs of its own device.
    EXPECT_FALSE(host.pm().FindSubControlByName(keyboard, L"magic_Op_tab")->IsVisible());
    EXPECT_TRUE(host.pm().FindSubControlByName(headset, L"magic_Op_tab")->IsVisible());
    EXPECT_TRUE(host.pm().FindSubControlByName(keyboard, L"key_Op_tab")->IsVisible());
    EXPECT_FALSE(host.pm().FindSubControlByName(headset, L"key_Op_tab")->IsVisible());
    host.DestroyWindow();
}

// Plays the device and the main window's profile handlers: a selection in the combo is applied
// a moment later by loading the selected profile file through the profile data.
class DevicePlay {
public:
    DevicePlay(PageHost& host, CDeviceProfileUI* bar, const std::filesystem::path& folder,
               const std::filesystem::path& factory)
        : bar_(bar), folder_(folder) {
        data_.SetDefaultProfilePath(core::FromPath(factory));
        host.onNotify = [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_ITEMSELECT && msg.pSender != nullptr &&
                msg.pSender->GetName() == L"device_profile_combo") {
                msg::PostToUiThread([this] {
                    bar_->SelectProfile(bar_->GetSelectedProfileIndex(), false);
                    Apply();
                });
            }
        };
    }
    void Apply() {
        const CDuiString path =
            core::FromPath(folder_ / (bar_->GetSelectedProfileId().ToUtf8() + ".Json"));
        data_.SetProfilePath(path);
        data_.LoadProfile(path);
    }
    CBasicProfiledata& data() { return data_; }

private:
    CDeviceProfileUI* bar_;
    std::filesystem::path folder_;
    CBasicProfiledata data_;
};

TEST_F(ProfileBarTest, ALightSavedInProfileTwoStaysWithProfileTwo) {
    Start();
    DevicePlay device(host_, bar_, folder_, template_);
    device.Apply();
    const LightInfo factory = device.data().GetLightInfo();
    ASSERT_EQ(bar_->AddProfile(), AddResult::Added);

    // The user picks profile 2 in the combo and changes its light.
    Combo()->SelectItem(1, false, true);
    msg::PumpMessages();
    ASSERT_EQ(bar_->GetSelectedProfileIndex(), 1);
    LightInfo mine = factory;
    mine.Red = 201;
    mine.SelectItem = 3;
    device.data().SetLightInfo(mine);
    ASSERT_TRUE(device.data().SaveProfile());

    Combo()->SelectItem(0, false, true);
    msg::PumpMessages();
    EXPECT_EQ(List()["profileselect"].asInt(), 0);
    EXPECT_EQ(device.data().GetLightInfo(), factory) << "profile 1 never got it";

    Combo()->SelectItem(1, false, true);
    msg::PumpMessages();
    EXPECT_EQ(device.data().GetLightInfo().Red, 201);
    EXPECT_EQ(device.data().GetLightInfo().SelectItem, 3);

    // Deleting the profile in use moves the device to the stored neighbour; its next save goes
    // there and the deleted file stays gone.
    const auto deleted = FileOf(1);
    ASSERT_TRUE(bar_->DeleteProfile());
    msg::PumpMessages();
    EXPECT_EQ(bar_->GetSelectedProfileIndex(), 0);
    ASSERT_TRUE(device.data().SaveProfile());
    EXPECT_FALSE(std::filesystem::exists(deleted));
    EXPECT_EQ(device.data().GetLightInfo(), factory);
}

// Every writer of the bar rewrites a file of the user's no wider than it was, when the user keeps
// it elsewhere through a link (see tests/support/FileModes.h): the list (a selection, a rename),
// a profile's file (a rename) and a profile exported over a file.
TEST_F(ProfileBarTest, EveryWriterOfTheBarRewritesAUsersFileNoWiderThanItWas) {
    Seed({"Work", "Games"}, 0);
    Start();
    const std::filesystem::path exported = xdg_.Root() / "exported.Json";
    const struct {
        const char* name;
        std::filesystem::path file;
        bool copy;
        std::function<bool(int)> write;
    } writers[] = {
        {"the list, a profile selected", ListFile(), false,
         [this](int n) { return bar_->SelectProfile(n % 2, false); }},
        {"the list and the profile's file, a profile renamed", FileOf(0), false,
         [this](int n) {
             return bar_->SelectProfile(0, false) &&
                    bar_->RenameProfile(CDuiString::Formatted(L"Work %d", n)) ==
                        CDeviceProfileUI::kRenameDone;
         }},
        // Of a profile anybody may read (the rewrites above leave it private).
        {"a profile exported over a file", exported, true,
         [this, exported](int) {
             return bar_->SelectProfile(0, false) && ::chmod(FileOf(0).c_str(), 0644) == 0 &&
                    bar_->ExportProfile(core::FromPath(exported), {});
         }},
    };
    int n = 0;
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        testenv::ExpectEveryLinkFormRewrittenNoWider(
            w.file, xdg_.Root() / ("dotfiles" + std::to_string(++n)), w.copy, w.write);
    }
}

}  // namespace
}  // namespace pagetest
