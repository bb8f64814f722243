// Every writer of a file the user may keep (the settings store through a language change, the
// background's main.ini, a profile, the JSON files, "AudioFile.json", the macro lists, the update
// look-up's date, the gun files and their export, a copied macro file, a simulated device's state
// file) rewrites it no wider than it was: the new file has the permission bits of the file it
// replaces, or of the file a link there pointed to when the user made the name a link (which is
// then replaced by a file of its own, what it pointed to left as it was), with no set-user,
// set-group or sticky bit, and with reading and writing for its owner. A copy allows no more than
// the file it copies either.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "devices/MacroFiles.h"
#include "link/JsonFileUtil.h"
#include "link/Profiledata.h"
#include "macro/MacroFile.h"
#include "mainwnd/SkinObserver.h"
#include "pages/ShootControlUI.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "sim/SimCommandDevice.h"
#include "sim/SimMemoryFile.h"
#include "tables/KeyTables.h"
#include "tests/mainwnd/MainWndFixture.h"
#include "tests/sim/SimRequests.h"
#include "tests/support/FileModes.h"
#include "update/UpdateCheck.h"

namespace mainwndtest {
namespace {

namespace fs = std::filesystem;

struct Writer {
    const char* name;
    std::function<fs::path()> path;
    // Writes the file again, with something new in it where the writer allows (n differs on
    // every call).
    std::function<bool(int n)> write;
    // A copy of a file that anybody may read (0644), rather than a rewrite of the file itself.
    bool copy = false;
};

TEST_F(MainWndTest, EveryWriterRewritesAUsersFileNoWiderThanItWas) {
    Open();
    wnd_->LoadAudioFile();
    const fs::path data = core::UserDataDir();
    fs::create_directories(data / "gun");

    pages::CShootControlUI gunPage;
    gunPage.SetDataDir(core::FromPath(data / "gun"));
    gunPage.SetDefaultDataDir(core::FromPath(CMainWnd::GetDefaultDataDir()));

    CBasicProfiledata profile;
    profile.SetDeviceIndex(0);

    std::shared_ptr<sim::SimCommandDevice> keyboard;
    const fs::path state = xdg_.Root() / "state" / "keyboard.json";

    const Writer writers[] = {
        {"the language, in settings.ini", [] { return core::ConfigDir() / "settings.ini"; },
         [this](int) { return wnd_->ApplyLanguage(wnd_->GetAppliedLanguage() == 0 ? 1 : 0); }},
        {"the background, in main.ini", [] { return mainwnd::SkinIniPath(); },
         [](int n) {
             mainwnd::SkinChangedParam p;
             p.bColor = true;
             p.bkcolor = 0xFF000000u + static_cast<DWORD>(n);
             return mainwnd::KeepBackground(p);
         }},
        {"a profile", [data] { return data / "model" / "profile.Json"; },
         [&profile, data](int n) {
             Json::Value entry;
             entry["LightInfo"]["Red"] = n;
             return profile.SaveDeviceEntry(entry, core::FromPath(data / "model" / "profile.Json"));
         }},
        {"a JSON file (lists, macros, colours)", [data] { return data / "model" / "macro.config"; },
         [data](int n) {
             Json::Value doc;
             doc["MacroInfo"][0]["MacroName"] = "Macro#" + std::to_string(n);
             return CJsonFileUtil::WriteJsonFileAt(data / "model" / "macro.config", doc);
         }},
        {"AudioFile.json", [this] { return wnd_->GetAudioFilePath(); },
         [this](int) { return wnd_->SaveAudioLightFile(); }},
        {"the macro list of the macro page", [data] { return data / "model" / "macro.config"; },
         [data](int n) {
             const CDuiString folder = core::FromPath(data / "model");
             macro::MacroConfig config = macro::ReadMacroConfig(folder);
             config.doc["MacroInfo"][0]["MacroName"] = "Macro#" + std::to_string(n);
             return macro::WriteMacroConfig(folder, config);
         }},
        {"the macro list of the key page", [data] { return data / "model" / "macro.config"; },
         [data](int n) {
             devices::CMacroFiles macros(data / "model");
             macros.Load();
             const MacroEvent press{10, 0, static_cast<BYTE>(MacroEventPressBit | MacroEventKey),
                                    static_cast<BYTE>(n % 200 + 4)};
             return macros.Add({press}) >= 0;
         }},
        {"the update look-up's date", [data] { return data / "updatetime.config"; },
         [](int n) { return update::WriteLastCheckDate(CDuiString::Formatted(L"2030-1-%d", n)); }},
        {"a gun file", [&gunPage] { return gunPage.UserFile(1); },
         [&gunPage](int n) { return gunPage.SaveBullet(1, n % pages::ShootFile::kBullets); }},
        {"a gun file exported over a file of the user's",
         [data] { return data / "exported.Shoot"; },
         [&gunPage, data](int n) {
             gunPage.SelectGun(0);
             gunPage.SaveBullet(0, n % pages::ShootFile::kBullets);
             return gunPage.ExportShootData(core::FromPath(data / "exported.Shoot")) ==
                    pages::ShootCopyResult::kCopied;
         },
         true},
        {"a macro file copied over one", [data] { return data / "model" / "m.mac"; },
         [data](int n) {
             const fs::path source = data / ("source" + std::to_string(n) + ".mac");
             return core::WriteFileAtomic(source, "{\"Version\": " + std::to_string(n) + "}\n") &&
                    macro::CopyMacroFile(source, data / "model" / "m.mac");
         },
         true},
        {"a simulated keyboard's state file", [state] { return state; },
         [&keyboard, state](int n) {
             if (!keyboard) {
                 // Started on the file as it stands (through the link, when it is one).
                 keyboard =
                     std::make_shared<sim::SimCommandDevice>(sim::SimCommandMemory::Keyboard());
                 sim::KeepMemoryInFile(keyboard, state, {"keyboard", 0x3738, 186});
             }
             simrequests::Send(*keyboard, 0x09, 3, {0x30, static_cast<std::uint8_t>(n), 0x00});
             return true;
         }},
    };

    // A link is always written anew (a regular file that already holds the bytes is not), so
    // every writer rewrites it, whether or not its content changed.
    testenv::ScopedUmask mask(022);
    int n = 0;
    int folder = 0;
    for (const Writer& writer : writers) {
        for (const testenv::LinkForm& form : testenv::kLinkForms) {
            SCOPED_TRACE(std::string(writer.name) + ", " + form.name);
            const fs::path p = writer.path();
            fs::remove(p);
            fs::create_directories(p.parent_path());
            keyboard.reset();
            ASSERT_TRUE(writer.write(++n)) << "first write";
            keyboard.reset();
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(p)));
            const testenv::LinkedAway linked(
                p, xdg_.Root() / ("dotfiles" + std::to_string(++folder)), form.mode);
            const bool written = writer.write(++n);
            keyboard.reset();
            if (!written && !testenv::CanRead(form.mode)) {
                // A file this user cannot read is not replaced unread.
                linked.ExpectUntouched();
                continue;
            }
            ASSERT_TRUE(written) << "the rewrite";
            linked.ExpectRewrittenAs(writer.copy ? form.copied : form.rewritten);
        }
    }
    keyboard.reset();
}

}  // namespace
}  // namespace mainwndtest
