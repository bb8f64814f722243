#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/msg/Message.h"
#include "platform/shell/FileDialog.h"
#include "tests/platform/shell/OwnerWindow.h"
#include "tests/platform/shell/PortalStandIn.h"
#include "tests/platform/shell/StandIns.h"

namespace {

using shell::FileDialogResult;

// The patterns end in a separator, yet the portal receives a single glob for each filter, so the
// trailing semicolon yields no empty pattern.
const shell::FileFilter kShootFilter{L"Shoot Files(*.shoot)", L"*.shoot;"};
const shell::FileFilter kProfileFilter{L"Profile Files(*.json)", L"*.json;"};

// A private bus with the stand-in portal on it, the portal chooser pointed at that bus, and an
// owner window on the calling thread whose enable state the dialogs change.
class PortalTest : public ::testing::Test {
protected:
    // An ASSERT here ends the test before its body runs, so no test talks to a bus or portal that
    // failed to start.
    void SetUp() override {
        ASSERT_FALSE(bus_.Address().empty()) << "dbus-daemon did not start: " << bus_.Error();
        portal_ = std::make_unique<portal::StandInPortal>(bus_.Address());
        ASSERT_TRUE(portal_->Ready());
        shell::SetFileChooser(shell::MakePortalChooser(bus_.Address()));
        // The third slot, which names an owner window, is left empty, so a dialog has no parent to
        // pass and sends an empty parentWindow.
        shell::SetOwnerWindowCalls({[this](HWND) { return ownerEnabled_; },
                                    [this](HWND, bool on) { ownerEnabled_ = on; },
                                    {}});
        // Tests assign onTimer_ after SetUp and still see it fire, so the owner's timer reaches
        // the member as it stands when the timer fires.
        owner_ = standin::MakeTimerOwner(onTimer_);
    }
    // The chooser and the owner calls are cleared first, since their lambdas capture this and must
    // not outlive the fixture or reach the next test.
    void TearDown() override {
        shell::SetFileChooser(nullptr);
        shell::SetOwnerWindowCalls({});
        standin::DestroyOwner(owner_);
        portal_.reset();
    }

    standin::Home home_;
    portal::PrivateBus bus_;
    std::unique_ptr<portal::StandInPortal> portal_;
    HWND owner_ = nullptr;
    // Starts true. Tests check that it is true again once a dialog returns, whatever the outcome.
    bool ownerEnabled_ = true;
    std::function<void(HWND)> onTimer_;
};

TEST_F(PortalTest, OpenSendsCaseInsensitiveFiltersAndDecodesTheAnswer) {
    // The response is code 0 with one URI. The %20 escape must decode to a blank, and the ".Shoot"
    // spelling is returned as sent.
    portal_->Script({0, {"file:///home/u/Gun%20Data/ShootData_0.Shoot"}});
    CDuiString path;
    FileDialogResult result;
    ASSERT_TRUE(shell::ShowOpenFileDialog(kShootFilter, owner_, path, &result));
    EXPECT_EQ(L"/home/u/Gun Data/ShootData_0.Shoot", path.str());

    const auto calls = portal_->Calls();
    ASSERT_EQ(1u, calls.size());
    const portal::Call& c = calls[0];
    EXPECT_EQ("OpenFile", c.method);
    EXPECT_EQ("", c.parentWindow);
    EXPECT_EQ("Open", c.title);
    EXPECT_TRUE(c.modal);
    EXPECT_FALSE(c.handleToken.empty());
    ASSERT_EQ(1u, c.filters.size());
    EXPECT_EQ("Shoot Files(*.shoot)", c.filters[0].name);
    // Each letter becomes a bracket pair of both cases, so the "*.shoot" filter still matches the
    // ".Shoot" file answered above.
    EXPECT_EQ(std::vector<std::string>{"*.[sS][hH][oO][oO][tT]"}, c.filters[0].globs);
    ASSERT_EQ(1u, c.currentFilter.size());
    // The filter offered as current is the same single filter, so the chooser opens with it
    // selected.
    EXPECT_EQ(c.filters[0].globs, c.currentFilter[0].globs);
    EXPECT_TRUE(ownerEnabled_);
}

TEST_F(PortalTest, AResponseThatOvertakesTheHandleIsTaken) {
    // The fields after the URIs are hold and beforeReply. The Response is emitted before the reply
    // carrying the request handle, and the dialog must still take that first answer.
    portal_->Script({0, {"file:///home/u/early.json"}, false, /*beforeReply=*/true});
    CDuiString path;
    ASSERT_TRUE(shell::ShowOpenFileDialog(kProfileFilter, owner_, path));
    EXPECT_EQ(L"/home/u/early.json", path.str());
}

TEST_F(PortalTest, SaveProposesTheNameAndAddsTheExtension) {
    // The answer has no extension, so the dialog appends ".json" from the filter, as the expected
    // path shows.
    portal_->Script({0, {"file:///home/u/exported"}});
    CDuiString path;
    ASSERT_TRUE(shell::ShowSaveFileDialog(kProfileFilter, owner_, path, L"Game profile.json"));
    EXPECT_EQ(L"/home/u/exported.json", path.str());
    const auto calls = portal_->Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("SaveFile", calls[0].method);
    EXPECT_EQ("Save As", calls[0].title);
    // The proposed name reaches the portal unchanged as currentName.
    EXPECT_EQ("Game profile.json", calls[0].currentName);
    EXPECT_EQ(std::vector<std::string>{"*.[jJ][sS][oO][nN]"}, calls[0].filters[0].globs);
}

// The chooser opens over its owner and modal to it: the portal gets the owner as the toolkit
// names it, for open and save alike (the second question of a save too), and no parent for an
// owner that has no name or no owner at all.
TEST_F(PortalTest, TheChooserIsGivenItsOwnerWindowAsItsParent) {
    std::vector<HWND> named;
    // Replaces the fixture's owner calls with ones that also name windows. named records every
    // window the name callback is asked about.
    shell::SetOwnerWindowCalls({[this](HWND) { return ownerEnabled_; },
                                [this](HWND, bool on) { ownerEnabled_ = on; },
                                [&](HWND h) {
                                    named.push_back(h);
                                    return h == owner_ ? std::string("x11:3a0000b") : std::string();
                                }});
    const std::string folderUri = "file://" + bus_.Root().string();
    // Because taken.json exists, the save consumes three scripted answers: "taken" becomes
    // taken.json, which exists, so a second SaveFile question is asked and answered with
    // taken.json.
    std::ofstream(bus_.Root() / "taken.json") << "{}";
    portal_->Script({0, {folderUri + "/a.shoot"}});
    portal_->Script({0, {folderUri + "/taken"}});
    portal_->Script({0, {folderUri + "/taken.json"}});
    portal_->Script({0, {folderUri + "/b.shoot"}});
    CDuiString path;
    ASSERT_TRUE(shell::ShowOpenFileDialog(kShootFilter, owner_, path));
    ASSERT_TRUE(shell::ShowSaveFileDialog(kProfileFilter, owner_, path, L""));
    // No owner here, so this open takes the fourth answer and must send no parent.
    ASSERT_TRUE(shell::ShowOpenFileDialog(kShootFilter, nullptr, path));
    const auto calls = portal_->Calls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ("OpenFile", calls[0].method);
    EXPECT_EQ("x11:3a0000b", calls[0].parentWindow);
    EXPECT_EQ("SaveFile", calls[1].method);
    EXPECT_EQ("x11:3a0000b", calls[1].parentWindow);
    // calls[2] is the second question of the save, and it keeps the named owner as its parent.
    EXPECT_EQ("x11:3a0000b", calls[2].parentWindow);
    EXPECT_TRUE(calls[0].modal && calls[1].modal && calls[2].modal);
    EXPECT_EQ("", calls[3].parentWindow) << "no owner, no parent";
    // Three lookups, all for owner_: the dialog with a null owner never calls the name callback.
    EXPECT_EQ(std::vector<HWND>(3, owner_), named) << "only an owner is named";
    EXPECT_TRUE(ownerEnabled_);
}

TEST_F(PortalTest, AnExistingFileMadeByTheExtensionIsAskedAboutInTheSameFolder) {
    const auto existing = bus_.Root() / "exported.json";
    // The first answer "exported" becomes exported.json, which exists. A second question is then
    // asked in the same folder with that name proposed, and its answer becomes the path.
    std::ofstream(existing) << "{}";
    const std::string folderUri = "file://" + bus_.Root().string();
    portal_->Script({0, {folderUri + "/exported"}});
    portal_->Script({0, {folderUri + "/exported.json"}});
    CDuiString path;
    ASSERT_TRUE(shell::ShowSaveFileDialog(kProfileFilter, owner_, path, L""));
    EXPECT_EQ(existing.wstring(), path.str());
    const auto calls = portal_->Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("exported.json", calls[1].currentName);
    EXPECT_EQ(bus_.Root().string(), calls[1].currentFolder);
}

// The portal is told the folder to open in, for an open as for a save: the home folder, then the
// folder of the last file chosen.
TEST_F(PortalTest, OpenAndSaveAreToldTheFolderToOpenIn) {
    const std::string folderUri = "file://" + bus_.Root().string();
    portal_->Script({0, {folderUri + "/a.shoot"}});
    portal_->Script({0, {folderUri + "/b.json"}});
    // Code 1 cancels the third dialog, yet its request still carries the folder remembered from
    // the save.
    portal_->Script({1, {}});
    CDuiString path;
    ASSERT_TRUE(shell::ShowOpenFileDialog(kShootFilter, owner_, path));
    ASSERT_TRUE(shell::ShowSaveFileDialog(kProfileFilter, owner_, path, L""));
    EXPECT_FALSE(shell::ShowOpenFileDialog(kProfileFilter, owner_, path));
    const auto calls = portal_->Calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(home_.Dir().string(), calls[0].currentFolder);
    EXPECT_EQ(bus_.Root().string(), calls[1].currentFolder);
    EXPECT_EQ("OpenFile", calls[2].method);
    EXPECT_EQ(bus_.Root().string(), calls[2].currentFolder);
}

TEST_F(PortalTest, CancelAndAnswersThatAreNoLocalFileLeaveThePath) {
    // Each case pairs a scripted response with the result the open dialog must report. Code 1, and
    // code 0 without a URI, count as cancelled. Code 2, a non-file scheme, a file URI with a host,
    // and a bad percent escape all count as failed.
    struct Case {
        portal::Response response;
        FileDialogResult result;
    } cases[] = {
        {{1, {}}, FileDialogResult::kCancelled},
        {{0, {}}, FileDialogResult::kCancelled},  // success without a file
        {{2, {}}, FileDialogResult::kFailed},
        {{0, {"https://example.com/profile.json"}}, FileDialogResult::kFailed},
        {{0, {"file://otherhost/profile.json"}}, FileDialogResult::kFailed},
        {{0, {"file:///tmp/bad%zz.json"}}, FileDialogResult::kFailed},
    };
    for (const Case& c : cases) {
        portal_->Script(c.response);
        CDuiString path = L"unchanged";
        // Preset to kChosen, so the check below shows the dialog actually wrote the result.
        FileDialogResult result = FileDialogResult::kChosen;
        EXPECT_FALSE(shell::ShowOpenFileDialog(kProfileFilter, owner_, path, &result));
        EXPECT_EQ(c.result, result) << (c.response.uris.empty() ? "" : c.response.uris[0]);
        EXPECT_EQ(L"unchanged", path.str());
        EXPECT_TRUE(ownerEnabled_);
    }
}

TEST_F(PortalTest, TimersKeepFiringWhileThePortalChooserIsOpen) {
    // hold keeps the response back until Release, so the dialog stays in its wait until the timer
    // callback lets it go.
    portal_->Script({0, {"file:///home/u/a.json"}, /*hold=*/true});
    int fired = 0;
    int firedDisabled = 0;
    // Counts every firing and those seen while the owner was disabled. The fifth firing releases
    // the answer, so the dialog can only return after timers have run on this thread.
    onTimer_ = [&](HWND) {
        ++fired;
        firedDisabled += ownerEnabled_ ? 0 : 1;
        if (fired == 5) {
            portal_->Release();
        }
    };
    // Timer id 1 with interval 5. A zero return would mean no timer was set and the held response
    // would never be released.
    ASSERT_NE(0u, msg::SetTimer(owner_, 1, 5));
    CDuiString path;
    ASSERT_TRUE(shell::ShowOpenFileDialog(kProfileFilter, owner_, path));
    EXPECT_EQ(L"/home/u/a.json", path.str());
    EXPECT_GE(fired, 5);
    // Every firing happened while the owner was disabled.
    EXPECT_EQ(fired, firedDisabled) << "the owner is disabled while the chooser is open";
    EXPECT_TRUE(ownerEnabled_);
}

TEST_F(PortalTest, TheOwnerDestroyedWhileWaitingClosesThePortalRequest) {
    portal_->Script({0, {"file:///home/u/a.json"}, /*hold=*/true});
    // The predicate becomes true once the request has reached the portal, which is the point the
    // helper waits for while the dialog is open.
    ASSERT_NO_FATAL_FAILURE(standin::ExpectTheDialogEndsWhenTheOwnerGoes(
        owner_, onTimer_, kProfileFilter, [&] { return !portal_->Calls().empty(); }));
    // The portal must see one request closed, and the closed handle must be the one the OpenFile
    // call carried.
    ASSERT_TRUE(portal_->WaitForClosed(1));
    EXPECT_EQ(portal_->Calls()[0].handle, portal_->Closed()[0]);
    // A late answer to the closed request goes nowhere.
    portal_->Release();
}

TEST_F(PortalTest, AResponseFromAnotherPeerIsIgnored) {
    portal_->Script({0, {"file:///home/u/real.json"}, /*hold=*/true});
    DBusError err;
    dbus_error_init(&err);
    // A second, private connection to the same bus sends a Response signal with another URI on the
    // request's object path, before the real answer is released.
    DBusConnection* other = dbus_connection_open_private(bus_.Address().c_str(), &err);
    // dbus_bus_register gives the connection its unique name, which a bus requires before it will
    // route messages from it.
    ASSERT_TRUE(other && dbus_bus_register(other, &err));
    bool spoofed = false;
    onTimer_ = [&](HWND) {
        // The signal is sent once, and only after the request exists, because its object path
        // comes from the recorded call.
        if (spoofed || portal_->Calls().empty()) {
            return;
        }
        // Another program on the bus answers on the request's path first.
        DBusMessage* s = dbus_message_new_signal(portal_->Calls()[0].handle.c_str(),
                                                 "org.freedesktop.portal.Request", "Response");
        dbus_uint32_t code = 0;
        // Builds the Response body: a uint32 code followed by an a{sv} dictionary whose "uris"
        // entry holds a variant of type "as".
        DBusMessageIter it, dict, entry, variant, arr;
        dbus_message_iter_init_append(s, &it);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &code);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
        const char* key = "uris";
        const char* uri = "file:///home/u/spoofed.json";
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &arr);
        dbus_message_iter_append_basic(&arr, DBUS_TYPE_STRING, &uri);
        dbus_message_iter_close_container(&variant, &arr);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
        dbus_message_iter_close_container(&it, &dict);
        // Flushed before Release, so the foreign signal is written to the bus before the real
        // response is let go.
        dbus_connection_send(other, s, nullptr);
        dbus_connection_flush(other);
        dbus_message_unref(s);
        spoofed = true;
        portal_->Release();
    };
    ASSERT_NE(0u, msg::SetTimer(owner_, 1, 5));
    CDuiString path;
    ASSERT_TRUE(shell::ShowOpenFileDialog(kProfileFilter, owner_, path));
    EXPECT_TRUE(spoofed);
    // The path is the released answer, not the URI the second connection sent.
    EXPECT_EQ(L"/home/u/real.json", path.str());
    // A private libdbus connection must be closed before its last reference is dropped.
    dbus_connection_close(other);
    dbus_connection_unref(other);
    dbus_error_free(&err);
}

TEST_F(PortalTest, ABusWithoutAPortalFallsThroughToZenity) {
    // With the bus still running but no portal service on it, the portal chooser cannot serve the
    // request, so the combined chooser moves on to zenity.
    portal_.reset();  // the bus stays, the portal goes
    standin::Bin bin;
    bin.Add("zenity");
    bin.Answer("/from/zenity.json", 0);
    shell::SetFileChooser(shell::MakeFirstAvailableChooser(
        {shell::MakePortalChooser(bus_.Address()), shell::MakeZenityChooser()}));
    CDuiString path;
    ASSERT_TRUE(shell::ShowOpenFileDialog(kProfileFilter, owner_, path));
    EXPECT_EQ(L"/from/zenity.json", path.str());
}

}  // namespace
