#include <gtest/gtest.h>

#include <fnmatch.h>

#include <filesystem>
#include <fstream>

#include "platform/msg/Message.h"
#include "platform/shell/FileDialog.h"
#include "platform/shell/ScriptedChooser.h"
#include "tests/platform/shell/OwnerWindow.h"
#include "tests/platform/shell/StandIns.h"

namespace {

using shell::FileDialogResult;

// The trailing ';' leaves an empty piece that yields no glob: the open test expects just
// {"*.[sS][hH][oO][oO][tT]"} from "*.shoot;".
const shell::FileFilter kShootFilter{L"Shoot Files(*.shoot)", L"*.shoot;"};
const shell::FileFilter kProfileFilter{L"Profile Files(*.json)", L"*.json;"};

// The expected globs show the rules: each letter becomes a bracket of its two cases, while digits,
// '_' and '.' stay as they are. Blanks around the pattern are trimmed (" *.json "), "*.*" and "*"
// both become "*", an existing class such as [0-9] is kept, and "" stays "".
TEST(ChooserText, CaseInsensitiveGlobsMatchEveryCase) {
    struct Case {
        const char* pattern;
        const char* glob;
        std::vector<const char*> matches;
        std::vector<const char*> misses;
    } cases[] = {
        {"*.shoot",
         "*.[sS][hH][oO][oO][tT]",
         {"ShootData_0.Shoot", "a.shoot", "B.SHOOT"},
         {"a.shoo", "a.shoot.bak"}},
        {" *.json ", "*.[jJ][sS][oO][nN]", {"Profile.JSON", "x.json"}, {"x.jso"}},
        {"*.*", "*", {"anything", "a.b"}, {}},
        {"*", "*", {"anything"}, {}},
        {"data_[0-9].mac", "[dD][aA][tT][aA]_[0-9].[mM][aA][cC]", {"Data_3.MAC"}, {"data_x.mac"}},
        {"", "", {}, {}},
    };
    // fnmatch with no flags lets '*' cross a '.', so "a.shoot.bak" misses only because the glob
    // has to end on the bracketed extension.
    for (const Case& c : cases) {
        const std::string glob = shell::CaseInsensitiveGlob(c.pattern);
        EXPECT_EQ(c.glob, glob) << c.pattern;
        for (const char* name : c.matches) {
            EXPECT_EQ(0, fnmatch(glob.c_str(), name, 0)) << glob << " should show " << name;
        }
        for (const char* name : c.misses) {
            EXPECT_NE(0, fnmatch(glob.c_str(), name, 0)) << glob << " should hide " << name;
        }
    }
}

TEST(ChooserText, OnlyLocalFileUrisBecomePaths) {
    struct Case {
        const char* uri;
        const char* path;  // "" = refused
    } cases[] = {
        {"file:///home/u/ShootData_0.Shoot", "/home/u/ShootData_0.Shoot"},
        {"file:///home/u/My%20%22best%22%20profile.json", "/home/u/My \"best\" profile.json"},
        {"FILE://localhost/tmp/%e6%96%87.json", "/tmp/\xe6\x96\x87.json"},
        {"file:///tmp/100%25.mac", "/tmp/100%.mac"},
        {"https://example.com/a.json", ""},
        {"sftp://host/a.json", ""},
        {"file://otherhost/tmp/a.json", ""},
        {"file://localhostx/tmp/a.json", ""},
        {"file:relative.json", ""},
        {"file:///tmp/bad%2", ""},
        {"file:///tmp/bad%zz", ""},
        {"file:///tmp/nul%00.json", ""},
        {"file:///tmp/a.json#frag", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.path, shell::PathFromFileUri(c.uri)) << c.uri;
    }
    // A raw zero byte is refused as an escaped one is, in the path and in the host.
    for (const std::string& uri :
         {std::string("file:///tmp/nul\0.json", 21), std::string("file://localhost/tmp/a\0", 23),
          std::string("file://\0/tmp/a.json", 19)}) {
        // The std::string lengths 21, 23 and 19 keep the embedded NUL in each literal, and
        // printing the size names the failing case without printing the NUL.
        EXPECT_EQ(shell::PathFromFileUri(uri), "") << uri.size();
    }
}

// The calling thread as a small UI thread: an owner window with a timer, the toolkit's enable
// calls stood in for by a flag, and a home folder of the test's own.
class DialogTest : public ::testing::Test {
protected:
    // The chooser is installed before the owner exists. The lambdas read owner_ when called, so
    // assigning it afterwards is enough. The enabled query is true only for owner_ while the flag
    // is on, and every set-enabled call on owner_ is appended to enableCalls_ so tests can check
    // the order. The third call, the owner's parent name, is left empty here.
    void SetUp() override {
        chooser_ = std::make_shared<shell::ScriptedChooser>();
        shell::SetFileChooser(chooser_);
        shell::SetOwnerWindowCalls({[this](HWND h) { return h == owner_ && ownerEnabled_; },
                                    [this](HWND h, bool on) {
                                        if (h == owner_) {
                                            ownerEnabled_ = on;
                                            enableCalls_.push_back(on);
                                        }
                                    },
                                    {}});
        owner_ = standin::MakeTimerOwner(onTimer_);
    }
    // Undoes SetUp in reverse. home_ is destroyed after this, which forgets the last chosen folder
    // and restores HOME.
    void TearDown() override {
        shell::SetFileChooser(nullptr);
        shell::SetOwnerWindowCalls({});
        standin::DestroyOwner(owner_);
    }

    // As a member, home_ is built before SetUp runs, so every test starts with HOME at a fresh
    // folder and no remembered folder.
    standin::Home home_;
    std::shared_ptr<shell::ScriptedChooser> chooser_;
    HWND owner_ = nullptr;
    // Starts true: the owner counts as enabled until a dialog disables it.
    bool ownerEnabled_ = true;
    // false for each disable and true for each enable of owner_, in call order.
    std::vector<bool> enableCalls_;
    std::function<void(HWND)> onTimer_;
};

// Besides the result, the recorded request carries a narrow title and filter name. {false, true}
// means the owner was disabled for the chooser's run and enabled once, afterwards.
TEST_F(DialogTest, OpenGivesThePathAndTheChooserSeesCaseInsensitiveFilters) {
    chooser_->PushChosen("/data/ShootData_0.Shoot");
    CDuiString path = L"unchanged";
    FileDialogResult result;
    ASSERT_TRUE(shell::ShowOpenFileDialog(kShootFilter, owner_, path, &result));
    EXPECT_EQ(FileDialogResult::kChosen, result);
    EXPECT_EQ(L"/data/ShootData_0.Shoot", path.str());

    ASSERT_EQ(1u, chooser_->Requests().size());
    const shell::ChooserRequest r = chooser_->Requests()[0];
    EXPECT_FALSE(r.save);
    EXPECT_EQ("Open", r.title);
    ASSERT_EQ(1u, r.filters.size());
    EXPECT_EQ("Shoot Files(*.shoot)", r.filters[0].name);
    EXPECT_EQ(std::vector<std::string>{"*.[sS][hH][oO][oO][tT]"}, r.filters[0].globs);
    EXPECT_EQ((std::vector<bool>{false, true}), enableCalls_) << "owner disabled, then enabled";
}

// Each non-chosen answer maps to the result of the same name. The chosen name with bytes \xff\xfe
// is not valid UTF-8, so it fails. result starts as kChosen so each check shows the call wrote it.
TEST_F(DialogTest, CancelAndFailuresLeaveThePathAsItWas) {
    struct Case {
        shell::ChooserAnswer::Kind kind;
        std::string path;
        FileDialogResult expected;
    } cases[] = {
        {shell::ChooserAnswer::Kind::kCancelled, "", FileDialogResult::kCancelled},
        {shell::ChooserAnswer::Kind::kUnavailable, "", FileDialogResult::kUnavailable},
        {shell::ChooserAnswer::Kind::kFailed, "", FileDialogResult::kFailed},
        // A name that is not UTF-8 cannot become the program's text.
        {shell::ChooserAnswer::Kind::kChosen, "/tmp/\xff\xfe.json", FileDialogResult::kFailed},
    };
    for (const Case& c : cases) {
        chooser_->Push(shell::ChooserAnswer{c.kind, c.path, "scripted"});
        CDuiString path = L"unchanged";
        FileDialogResult result = FileDialogResult::kChosen;
        EXPECT_FALSE(shell::ShowSaveFileDialog(kProfileFilter, owner_, path, L"", &result));
        EXPECT_EQ(c.expected, result);
        EXPECT_EQ(L"unchanged", path.str());
        EXPECT_TRUE(ownerEnabled_);
    }
}

// The extension is compared case-insensitively, so "PROFILE.Json" is kept. A different extension
// counts as missing: "profile.v2" becomes "profile.v2.json".
TEST_F(DialogTest, SaveAddsTheFiltersExtensionWhenMissing) {
    struct Case {
        std::string chosen;
        std::wstring saved;
    } cases[] = {
        {"/out/profile", L"/out/profile.json"},
        {"/out/profile.json", L"/out/profile.json"},
        {"/out/PROFILE.Json", L"/out/PROFILE.Json"},
        {"/out/profile.v2", L"/out/profile.v2.json"},
    };
    for (const Case& c : cases) {
        chooser_->PushChosen(c.chosen);
        CDuiString path;
        ASSERT_TRUE(shell::ShowSaveFileDialog(kProfileFilter, owner_, path, L"Default.json"));
        EXPECT_EQ(c.saved, path.str());
    }
    const shell::ChooserRequest r = chooser_->Requests().back();
    EXPECT_TRUE(r.save);
    EXPECT_EQ("Save As", r.title);
    EXPECT_EQ("Default.json", r.currentName);

    // Every file: nothing is added.
    chooser_->PushChosen("/out/image");
    // A "*.*" filter has no extension to add. The request's defaultExtension "png" is added even
    // so, as the second run shows.
    shell::FileDialogRequest all;
    all.filters = {{L"(*.*)", L"*.*"}};
    CDuiString path;
    EXPECT_EQ(FileDialogResult::kChosen, shell::RunSaveFileDialog(all, &path));
    EXPECT_EQ(L"/out/image", path.str());
    // The request's own extension wins over the filter's.
    chooser_->PushChosen("/out/image");
    all.defaultExtension = L"png";
    EXPECT_EQ(FileDialogResult::kChosen, shell::RunSaveFileDialog(all, &path));
    EXPECT_EQ(L"/out/image.png", path.str());
}

// "macro" plus the filter's ".mac" names a file that exists, so a second chooser opens with that
// name and folder. Only the second answer is taken. tmp serves here for its private root folder.
TEST_F(DialogTest, ANameThatBecomesAnExistingFileIsConfirmedInTheChooser) {
    standin::Bin tmp;
    const auto existing = tmp.Root() / "macro.mac";
    std::ofstream(existing) << "keep";
    chooser_->PushChosen((tmp.Root() / "macro").string());  // the chooser saw no clash
    chooser_->PushChosen(existing.string());                // confirmed the second time
    CDuiString path;
    ASSERT_TRUE(
        shell::ShowSaveFileDialog({L"Macro Files(*.mac)", L"*.mac;"}, owner_, path, L"m.mac"));
    EXPECT_EQ(existing.wstring(), path.str());
    const auto requests = chooser_->Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("macro.mac", requests[1].currentName);
    EXPECT_EQ(tmp.Root().string(), requests[1].currentFolder);

    // Cancelling the second chooser cancels the save.
    chooser_->PushChosen((tmp.Root() / "macro").string());
    chooser_->PushCancelled();
    path = L"unchanged";
    FileDialogResult result;
    EXPECT_FALSE(
        shell::ShowSaveFileDialog({L"Macro Files(*.mac)", L"*.mac;"}, owner_, path, L"", &result));
    EXPECT_EQ(FileDialogResult::kCancelled, result);
    EXPECT_EQ(L"unchanged", path.str());
}

// A name asked again with its extension and then cancelled is no choice: the next chooser opens
// where the last file chosen was, not in the folder of the name cancelled.
TEST_F(DialogTest, ANameAskedAgainThenCancelledLeavesTheLastChosenFolder) {
    namespace fs = std::filesystem;
    // Request 1 chooses Kept/first.mac. Request 2 answers Other/macro, and Other/macro.mac exists,
    // so request 3 asks again in Other and is cancelled. The start folder stays Kept, and request
    // 4 opens there.
    const fs::path kept = home_.Dir() / "Kept";
    const fs::path other = home_.Dir() / "Other";
    fs::create_directories(kept);
    fs::create_directories(other);
    std::ofstream(other / "macro.mac") << "keep";
    chooser_->PushChosen((kept / "first.mac").string());
    CDuiString path;
    ASSERT_TRUE(shell::ShowOpenFileDialog({L"Macro Files(*.mac)", L"*.mac;"}, owner_, path));
    // The name lacks its extension; with it, it names a file there: asked again, cancelled.
    chooser_->PushChosen((other / "macro").string());
    chooser_->PushCancelled();
    path = L"unchanged";
    EXPECT_FALSE(
        shell::ShowSaveFileDialog({L"Macro Files(*.mac)", L"*.mac;"}, owner_, path, L"m.mac"));
    EXPECT_EQ(L"unchanged", path.str());
    ASSERT_EQ(3u, chooser_->Requests().size());
    EXPECT_EQ(other.string(), chooser_->Requests()[2].currentFolder) << "asked again there";
    EXPECT_EQ(kept.string(), shell::ChooserStartFolder());
    chooser_->PushCancelled();
    shell::ShowOpenFileDialog({L"Macro Files(*.mac)", L"*.mac;"}, owner_, path);
    EXPECT_EQ(kept.string(), chooser_->Requests().back().currentFolder);
}

// As the desktop's own dialogs do, every chooser opens in the folder of the last file chosen,
// open and save alike, else in the home folder; a cancel or a failure leaves that folder, and a
// folder that is gone (or a chosen file whose folder never was one) gives the home folder.
TEST_F(DialogTest, EveryChooserOpensInTheLastChosenFilesFolderElseAtHome) {
    namespace fs = std::filesystem;
    using Kind = shell::ChooserAnswer::Kind;
    // Traced: 1 opens at home and chooses Profiles/a.json. 2 saves from Profiles into Gun data. 3
    // cancels in Gun data and 4 fails there, both leaving the folder. 5 chooses a file in a
    // missing folder, so 6 opens at home and chooses in Profiles. 7 opens in Profiles.
    const fs::path profiles = home_.Dir() / "Profiles";
    const fs::path guns = home_.Dir() / "Gun data";
    fs::create_directories(profiles);
    fs::create_directories(guns);
    struct Step {
        const char* what;
        bool save;
        shell::ChooserAnswer answer;
        std::function<fs::path()> opensIn;  // where this chooser opens
    };
    const Step steps[] = {
        {"the first chooser",
         false,
         {Kind::kChosen, (profiles / "a.json").string(), ""},
         [&] { return home_.Dir(); }},
        {"a save after an open",
         true,
         {Kind::kChosen, (guns / "b").string(), ""},
         [&] { return profiles; }},
        {"an open after a save", false, {Kind::kCancelled, "", ""}, [&] { return guns; }},
        {"after a cancel", true, {Kind::kFailed, "", "broken"}, [&] { return guns; }},
        {"after a failure",
         false,
         {Kind::kChosen, "/no/such/folder/c.json", ""},
         [&] { return guns; }},
        {"after a file in no folder",
         false,
         {Kind::kChosen, (profiles / "d.json").string(), ""},
         [&] { return home_.Dir(); }},
        {"after a file chosen at home",
         false,
         {Kind::kCancelled, "", ""},
         [&] { return profiles; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        chooser_->Push(step.answer);
        CDuiString path;
        // Only the folder each request opened in is checked; the dialog's return value is ignored.
        step.save ? shell::ShowSaveFileDialog(kProfileFilter, owner_, path)
                  : shell::ShowOpenFileDialog(kProfileFilter, owner_, path);
        EXPECT_EQ(step.opensIn().string(), chooser_->Requests().back().currentFolder);
    }
    // The folder removed meanwhile: home again; without a home folder, the chooser's own choice.
    fs::remove_all(profiles);
    EXPECT_EQ(home_.Dir().string(), shell::ChooserStartFolder());
    setenv("HOME", (home_.Dir() / "gone").c_str(), 1);
    EXPECT_EQ("", shell::ChooserStartFolder());
}

// The scripted answer waits on hold, and only the fifth timer tick sets it. If timers stopped
// while the chooser waited, the call would not return. Each tick also records whether the owner
// was enabled at that moment.
TEST_F(DialogTest, TimersKeepFiringAndTheOwnerStaysDisabledWhileTheChooserIsOpen) {
    auto hold = std::make_shared<core::Event>(true);
    chooser_->PushChosen("/data/a.json", hold);
    int fired = 0;
    bool disabledEveryTime = true;
    onTimer_ = [&](HWND) {
        ++fired;
        disabledEveryTime = disabledEveryTime && !ownerEnabled_;
        if (fired == 5) {
            hold->Set();  // the user answers
        }
    };
    // Timer id 1 every 5 ms; a zero return means it was not set.
    ASSERT_NE(0u, msg::SetTimer(owner_, 1, 5));
    CDuiString path;
    ASSERT_TRUE(shell::ShowOpenFileDialog(kProfileFilter, owner_, path));
    EXPECT_GE(fired, 5);
    EXPECT_TRUE(disabledEveryTime);
    EXPECT_TRUE(ownerEnabled_);
    EXPECT_EQ(L"/data/a.json", path.str());
}

TEST_F(DialogTest, TheOwnerDestroyedWhileWaitingClosesTheChooser) {
    auto hold = std::make_shared<core::Event>(true);  // never set: the user does not answer
    chooser_->PushChosen("/data/a.json", hold);
    // The last argument is always true here: the scripted chooser needs nothing started before the
    // owner goes.
    ASSERT_NO_FATAL_FAILURE(standin::ExpectTheDialogEndsWhenTheOwnerGoes(
        owner_, onTimer_, kProfileFilter, [] { return true; }));
    // Exactly one close from the dialog layer. There is no trailing true in enableCalls_ because
    // the destroyed owner is never re-enabled.
    EXPECT_EQ(1, chooser_->ClosedByCaller());
    EXPECT_EQ(std::vector<bool>{false}, enableCalls_) << "a destroyed owner is not enabled";

    // A dialog for an owner that is gone already does not open.
    CDuiString path = L"unchanged";
    FileDialogResult result;
    // owner_ still holds the destroyed handle. The call is refused before asking the chooser, so
    // the request count stays at 1.
    EXPECT_FALSE(shell::ShowOpenFileDialog(kProfileFilter, owner_, path, &result));
    EXPECT_EQ(FileDialogResult::kOwnerGone, result);
    EXPECT_EQ(1u, chooser_->Requests().size());
}

TEST_F(DialogTest, AQuitPostedWhileTheChooserIsOpenEndsOnlyTheChooser) {
    auto hold = std::make_shared<core::Event>(true);
    chooser_->PushChosen("/data/a.json", hold);
    // The timer kills itself on its first tick, so the quit is posted once. The dialog reports it
    // as a cancel, closes the chooser and re-enables the owner.
    onTimer_ = [&](HWND h) {
        msg::KillTimer(h, 1);
        msg::PostQuitMessage(0);
    };
    ASSERT_NE(0u, msg::SetTimer(owner_, 1, 5));
    CDuiString path = L"unchanged";
    FileDialogResult result;
    EXPECT_FALSE(shell::ShowOpenFileDialog(kProfileFilter, owner_, path, &result));
    EXPECT_EQ(FileDialogResult::kCancelled, result);
    EXPECT_EQ(1, chooser_->ClosedByCaller());
    EXPECT_TRUE(ownerEnabled_);
}

// zenity and kdialog through recording stand-ins on PATH.
class ProgramChooserTest : public DialogTest {
protected:
    // Declared in the derived class, so it is built after home_ and destroyed before it. While it
    // lives, its bin folder is first on PATH.
    standin::Bin bin_;
};

// The answer holds blanks and quotes, and each argument arrives whole. With no folder chosen yet,
// --filename joins the home folder with the current name.
TEST_F(ProgramChooserTest, ZenitySaveGetsEachArgumentWhole) {
    bin_.Add("zenity");
    shell::SetFileChooser(shell::MakeZenityChooser());
    const std::string answer = (bin_.Root() / "My \"best\" profile 1.json").string();
    bin_.Answer(answer, 0);
    CDuiString path;
    ASSERT_TRUE(
        shell::ShowSaveFileDialog(kProfileFilter, owner_, path, L"My \"best\" profile 1.json"));
    EXPECT_EQ(CDuiString::FromUtf8(answer).str(), path.str());
    EXPECT_EQ((std::vector<std::string>{
                  "--file-selection", "--title=Save As", "--save", "--confirm-overwrite",
                  "--filename=" + (home_.Dir() / "My \"best\" profile 1.json").string(),
                  "--file-filter=Profile Files(*.json) | *.[jJ][sS][oO][nN]"}),
              bin_.Argv());
}

// " *.png ;*.jpg" is trimmed and split into two globs joined by a blank, and the '|' in
// "All|files" becomes '/'. The exit codes show the mapping: 0 with a path gives chosen, 1 or empty
// output gives cancel, and a relative path or exit 5 gives failure.
TEST_F(ProgramChooserTest, ZenityOpenWithSeveralFiltersAndItsAnswers) {
    bin_.Add("zenity");
    shell::SetFileChooser(shell::MakeZenityChooser());
    shell::FileDialogRequest request;
    request.owner = owner_;
    request.filters = {{L"(*.png)", L" *.png ;*.jpg"}, {L"All|files", L"*.*"}};
    struct Case {
        std::string answer;
        int exitCode;
        FileDialogResult result;
    } cases[] = {
        {"/pics/Skin.PNG", 0, FileDialogResult::kChosen},
        {"", 1, FileDialogResult::kCancelled},
        {"", 0, FileDialogResult::kCancelled},
        {"relative.png", 0, FileDialogResult::kFailed},
        {"", 5, FileDialogResult::kFailed},
    };
    for (const Case& c : cases) {
        // Removing the old record makes Argv wait for this run's arguments instead of reading the
        // previous run's.
        bin_.ForgetArgv();
        bin_.Answer(c.answer, c.exitCode);
        CDuiString path = L"unchanged";
        EXPECT_EQ(c.result, shell::RunOpenFileDialog(request, &path)) << c.answer;
        EXPECT_EQ(c.result == FileDialogResult::kChosen ? L"/pics/Skin.PNG" : L"unchanged",
                  path.str());
        // The answer's folder is not there: the next chooser opens at home again.
        EXPECT_EQ((std::vector<std::string>{"--file-selection", "--title=Open",
                                            "--filename=" + home_.Dir().string() + "/",
                                            "--file-filter=(*.png) | *.[pP][nN][gG] *.[jJ][pP][gG]",
                                            "--file-filter=All/files | *"}),
                  bin_.Argv());
    }
}

// The script prints its answer and exits, while the backgrounded sleep inherits its standard
// output and keeps it open. The dialog has to take the answer at process exit, not at end of
// output. The sleep is killed afterwards by its recorded pid.
TEST_F(ProgramChooserTest, TheAnswerCountsWhenTheChooserEndsThoughItsOutputStaysOpen) {
    // Something the chooser started keeps its standard output open after it has gone.
    const auto script = bin_.Root() / "bin" / "zenity";
    const auto lingerPid = bin_.Root() / "linger.pid";
    std::ofstream(script) << "#!/bin/sh\nprintf '/held/open.json\\n'\nsleep 600 &\necho $! > "
                          << lingerPid.string() << "\nexit 0\n";
    chmod(script.c_str(), 0755);
    shell::SetFileChooser(shell::MakeZenityChooser());
    CDuiString path;
    EXPECT_TRUE(shell::ShowOpenFileDialog(kProfileFilter, owner_, path));
    EXPECT_EQ(L"/held/open.json", path.str());
    pid_t linger = 0;
    std::ifstream(lingerPid) >> linger;
    ASSERT_GT(linger, 0);
    kill(linger, SIGTERM);
}

// kdialog takes the title as a separate argument, the start path alone, and a "globs|name" filter.
// HOME is moved to bin_.Root() so the start path lands there.
TEST_F(ProgramChooserTest, KdialogGetsItsOwnArgumentShape) {
    bin_.Add("kdialog");
    shell::SetFileChooser(shell::MakeKdialogChooser());
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("HOME", bin_.Root().c_str(), 1);
    bin_.Answer("/docs/out.shoot", 0);
    CDuiString path;
    ASSERT_TRUE(shell::ShowSaveFileDialog(kShootFilter, owner_, path, L"ShootData_0.Shoot"));
    EXPECT_EQ(L"/docs/out.shoot", path.str());
    EXPECT_EQ((std::vector<std::string>{"--title", "Save As", "--getsavefilename",
                                        (bin_.Root() / "ShootData_0.Shoot").string(),
                                        "*.[sS][hH][oO][oO][tT]|Shoot Files(*.shoot)"}),
              bin_.Argv());
    setenv("HOME", savedHome.c_str(), 1);
}

// An owner with an X window is named to zenity and kdialog as the window their chooser belongs
// to, in decimal as both read it; an owner with no X window (on Wayland itself), or a name that
// is not a whole X window id, gives the arguments as they are without an owner.
TEST_F(ProgramChooserTest, TheOwnersXWindowIsNamedToTheChooser) {
    bin_.Add("zenity");
    bin_.Add("kdialog");
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("HOME", bin_.Root().c_str(), 1);
    const std::string start = (bin_.Root() / "ShootData_0.Shoot").string();
    const std::vector<std::string> zenityAlone = {
        "--file-selection",
        "--title=Save As",
        "--save",
        "--confirm-overwrite",
        "--filename=" + start,
        "--file-filter=Shoot Files(*.shoot) | *.[sS][hH][oO][oO][tT]"};
    const std::vector<std::string> kdialogAlone = {"--title", "Save As", "--getsavefilename", start,
                                                   "*.[sS][hH][oO][oO][tT]|Shoot Files(*.shoot)"};
    // Returns args with owner inserted before position at.
    auto withOwner = [](std::vector<std::string> args, std::size_t at,
                        std::vector<std::string> owner) {
        args.insert(args.begin() + static_cast<std::ptrdiff_t>(at), owner.begin(), owner.end());
        return args;
    };
    struct Case {
        std::string parent;
        std::vector<std::string> zenity;
        std::vector<std::string> kdialog;
    } cases[] = {
        {"x11:3a0000b", withOwner(zenityAlone, 2, {"--modal", "--attach=60817419"}),
         withOwner(kdialogAlone, 0, {"--attach", "60817419"})},
        {"x11:FFFFFFFF", withOwner(zenityAlone, 2, {"--modal", "--attach=4294967295"}),
         withOwner(kdialogAlone, 0, {"--attach", "4294967295"})},
        {"", zenityAlone, kdialogAlone},
        {"wayland:3a0000b", zenityAlone, kdialogAlone},
        {"x11:", zenityAlone, kdialogAlone},
        {"x11:0", zenityAlone, kdialogAlone},
        {"x11:3a0000g", zenityAlone, kdialogAlone},
        {"x11:-3a0000b", zenityAlone, kdialogAlone},
        {"x11:100000000", zenityAlone, kdialogAlone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent);
        // The third call supplies the case's parent name. It captures c by reference, which stays
        // valid for this iteration.
        shell::SetOwnerWindowCalls(
            {[this](HWND h) { return h == owner_ && ownerEnabled_; },
             [this](HWND h, bool on) { ownerEnabled_ = h == owner_ ? on : ownerEnabled_; },
             [&c](HWND) { return c.parent; }});
        // Each case runs both choosers. ForgetArgv makes each comparison read only that run's
        // arguments.
        for (auto [chooser, want] : {std::pair{shell::MakeZenityChooser(), &c.zenity},
                                     std::pair{shell::MakeKdialogChooser(), &c.kdialog}}) {
            shell::SetFileChooser(chooser);
            bin_.ForgetArgv();
            bin_.Answer("/docs/out.shoot", 0);
            CDuiString path;
            EXPECT_TRUE(
                shell::ShowSaveFileDialog(kShootFilter, owner_, path, L"ShootData_0.Shoot"));
            EXPECT_EQ(*want, bin_.Argv()) << chooser->Name();
        }
    }
    setenv("HOME", savedHome.c_str(), 1);
}

// zenity opens in the folder of an absolute --filename, a folder alone when it ends in '/';
// kdialog in its start path. The folder goes whole in its one argument, whatever it holds.
TEST_F(ProgramChooserTest, TheFolderToOpenInIsOneArgumentOfZenityAndKdialog) {
    bin_.Add("zenity");
    bin_.Add("kdialog");
    // The folder name begins with '-' and holds quotes, "$(...)", ';' and '*'. It is still
    // expected unchanged inside one argument, so nothing split or expanded it.
    const std::filesystem::path odd = home_.Dir() / "-x \"q\" $(true); *.json";
    std::filesystem::create_directories(odd);
    const std::string in = odd.string() + "/";
    const std::string globs = "*.[jJ][sS][oO][nN]";
    // The first chooser opens at home; its answer puts the next ones in the odd folder.
    shell::SetFileChooser(shell::MakeZenityChooser());
    bin_.Answer(odd.string() + "/chosen.json", 0);
    CDuiString chosen;
    ASSERT_TRUE(shell::ShowOpenFileDialog(kProfileFilter, owner_, chosen));
    EXPECT_EQ((std::vector<std::string>{"--file-selection", "--title=Open",
                                        "--filename=" + home_.Dir().string() + "/",
                                        "--file-filter=Profile Files(*.json) | " + globs}),
              bin_.Argv());
    struct Case {
        std::shared_ptr<shell::IFileChooser> chooser;
        bool save;
        const wchar_t* name;
        std::vector<std::string> argv;
    } cases[] = {
        {shell::MakeZenityChooser(),
         false,
         L"",
         {"--file-selection", "--title=Open", "--filename=" + in,
          "--file-filter=Profile Files(*.json) | " + globs}},
        {shell::MakeZenityChooser(),
         true,
         L"",
         {"--file-selection", "--title=Save As", "--save", "--confirm-overwrite",
          "--filename=" + in, "--file-filter=Profile Files(*.json) | " + globs}},
        {shell::MakeZenityChooser(),
         true,
         L"Mine.json",
         {"--file-selection", "--title=Save As", "--save", "--confirm-overwrite",
          "--filename=" + in + "Mine.json", "--file-filter=Profile Files(*.json) | " + globs}},
        {shell::MakeKdialogChooser(),
         false,
         L"",
         {"--title", "Open", "--getopenfilename", in, globs + "|Profile Files(*.json)"}},
        {shell::MakeKdialogChooser(),
         true,
         L"",
         {"--title", "Save As", "--getsavefilename", in, globs + "|Profile Files(*.json)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chooser->Name() + (c.save ? " save" : " open"));
        shell::SetFileChooser(c.chooser);
        bin_.ForgetArgv();
        bin_.Answer(odd.string() + "/chosen.json", 0);  // keeps the choosers in that folder
        CDuiString path;
        ASSERT_TRUE(c.save ? shell::ShowSaveFileDialog(kProfileFilter, owner_, path, c.name)
                           : shell::ShowOpenFileDialog(kProfileFilter, owner_, path));
        EXPECT_EQ(c.argv, bin_.Argv());
    }
}

TEST_F(ProgramChooserTest, TheChooserProgramIsEndedWhenTheOwnerGoes) {
    bin_.Add("zenity");
    shell::SetFileChooser(shell::MakeZenityChooser());
    bin_.Hold((bin_.Root() / "never").string());
    bin_.Answer("/a.json", 0);
    // The owner goes once the stand-in is up.
    standin::ExpectTheDialogEndsWhenTheOwnerGoes(owner_, onTimer_, kProfileFilter,
                                                 [&] { return bin_.Ran(); });
}

TEST_F(ProgramChooserTest, RunTimeChoiceFallsThroughToTheFirstChooserThatIsThere) {
    bin_.Add("kdialog");
    // PATH now holds only the bin folder, so zenity is not found. The portal's bus address names a
    // socket that does not exist, so the first chooser available is kdialog.
    setenv("PATH", (bin_.Root() / "bin").c_str(), 1);  // zenity is not installed
    bin_.Answer("/from/kdialog.json", 0);
    shell::SetFileChooser(shell::MakeFirstAvailableChooser(
        {shell::MakePortalChooser("unix:path=" + (bin_.Root() / "no-bus").string()),
         shell::MakeZenityChooser(), shell::MakeKdialogChooser()}));
    CDuiString path;
    ASSERT_TRUE(shell::ShowOpenFileDialog(kProfileFilter, owner_, path));
    EXPECT_EQ(L"/from/kdialog.json", path.str());

    // With none of them the caller learns that there is no chooser at all.
    std::filesystem::remove(bin_.Root() / "bin" / "kdialog");
    FileDialogResult result;
    EXPECT_FALSE(shell::ShowOpenFileDialog(kProfileFilter, owner_, path, &result));
    EXPECT_EQ(FileDialogResult::kUnavailable, result);
    EXPECT_TRUE(ownerEnabled_);
}

}  // namespace
