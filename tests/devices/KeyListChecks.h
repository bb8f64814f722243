// The key list setters a keyboard and a mouse share, checked the same way on either: what the
// device holds, what its profile document holds and what the profile files hold after a save;
// and the kept list the user's pending edits are dropped to.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "link/JsonFileUtil.h"
#include "link/Profiledata.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"

namespace devtest {

// The key list of "Device"[0] of a profile file, as a new reader sees it.
inline std::vector<KeyAssignmentEntry> KeyListInFile(const CDuiString& path) {
    CBasicProfiledata reader;
    reader.SetDeviceIndex(0);
    reader.LoadProfile(path);
    return reader.GetKeyAssignments();
}

// Dev: CQuenmarkKeyboardDevice or CQuenmarkMouseDevice, its profile applied and its user data
// folder made (GetUserDataDir, as a page with a profile bar or macro pages does at set-up).
// setConfigKeys is the class's config key list setter (the keyboard's SetAuxKeyMap, the mouse's
// SetConfigKeyMap).
template <typename Dev>
void CheckKeyListSetters(
    Dev& dev, const std::function<void(std::vector<KeyAssignmentEntry>)>& setConfigKeys) {
    const std::vector<KeyAssignmentEntry> factory = dev.GetKeyMap();
    ASSERT_GE(factory.size(), 4u);
    const CDuiString path = dev.GetProfilePath();
    const KeyAssignmentEntry macroKey{{2, 0x70, 1, 0}, {2, 0x20, 0x00, 0x05}};

    // The selected key takes the entry whole; the profile file holds it once saved.
    dev.SetSelectedItem(2);
    dev.SetSelectedKeyAssignment(macroKey);
    std::vector<KeyAssignmentEntry> expected = factory;
    expected[2] = macroKey;
    EXPECT_EQ(expected, dev.GetKeyMap());
    EXPECT_EQ(0x700100, dev.Profile().GetProfileDocument()["KeyList"][2]["Assignment"].asInt());
    dev.SaveProfile();
    ASSERT_EQ(factory.size(), KeyListInFile(path).size()) << path.ToUtf8();
    EXPECT_EQ(macroKey.Current.Pack(), KeyListInFile(path)[2].Current.Pack());
    EXPECT_EQ(factory[3].Current.Pack(), KeyListInFile(path)[3].Current.Pack());

    // A whole list replaces the held one and goes into the profile.
    std::vector<KeyAssignmentEntry> edited = factory;
    edited[0].Current = {0, 0x30, 0xE9, 0x00};
    dev.SetKeyMap(edited);
    EXPECT_EQ(edited, dev.GetKeyMap());
    dev.SaveProfile();
    EXPECT_EQ(0x30E900, KeyListInFile(path)[0].Current.Pack());
    EXPECT_EQ(factory[2].Current.Pack(), KeyListInFile(path)[2].Current.Pack());

    // A selected key the list no longer reaches changes nothing.
    dev.SetSelectedItem(3);
    const std::vector<KeyAssignmentEntry> shorter(edited.begin(), edited.begin() + 3);
    dev.SetKeyMap(shorter);
    dev.SetSelectedKeyAssignment(macroKey);
    EXPECT_EQ(shorter, dev.GetKeyMap());
    EXPECT_EQ(factory[3].Current.Pack(),
              dev.Profile().GetProfileDocument()["KeyList"][3]["Assignment"].asInt());

    // Another profile file is edited through the config document: only that file changes.
    const CDuiString other = CBasicProfiledata::ProfilePathFor(dev.GetModelName(), L"other");
    dev.Profile().LoadConfig(other);
    std::vector<KeyAssignmentEntry> otherKeys = dev.Profile().GetConfigKeyAssignments();
    ASSERT_GE(otherKeys.size(), 2u);
    otherKeys[1].Current = {1, 0x40, 0x02, 0x00};
    setConfigKeys(otherKeys);
    EXPECT_EQ(0x400200, dev.Profile().GetConfigDocument()["KeyList"][1]["Assignment"].asInt());
    ASSERT_TRUE(dev.Profile().SaveConfig(other));
    EXPECT_EQ(0x400200, KeyListInFile(other)[1].Current.Pack());
    EXPECT_EQ(factory[1].Current.Pack(), KeyListInFile(path)[1].Current.Pack());
    EXPECT_EQ(shorter, dev.GetKeyMap());
}

// "macro.config" of the device's user data folder with these macro names.
template <typename Dev>
void WriteMacroNames(Dev& dev, const std::vector<std::string>& names) {
    Json::Value config(Json::objectValue);
    config["MacroInfo"] = Json::Value(Json::arrayValue);
    for (const std::string& name : names) {
        Json::Value e(Json::objectValue);
        e["MacroName"] = name;
        e["Guid"] = "guid_" + name;
        config["MacroInfo"].append(e);
    }
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(core::ToPath(dev.GetUserDataDir()) / "macro.config",
                                               config));
}

// A macro removed from "macro.config" takes its keys back to their defaults, in the key list,
// the profile document and the labels; the macro names are read again; a list that cannot be
// read resets nothing. Dev as for CheckKeyListSetters, with key buttons 1 and 2 on its page.
template <typename Dev>
void CheckMacroKeyValidation(Dev& dev) {
    WriteMacroNames(dev, {"Alpha", "Beta", "Gamma"});
    dev.LoadConfigFiles();
    std::vector<KeyAssignmentEntry> keys = dev.GetKeyMap();
    ASSERT_GE(keys.size(), 3u);
    keys[1].Current = {1, 0x70, 1, 0};  // Beta
    keys[2].Current = {2, 0x71, 2, 3};  // Gamma, three times
    dev.SetKeyMap(keys);
    dev.RefreshKeyLabels();
    ASSERT_NE(nullptr, dev.GetKeyButton(2));
    ASSERT_GE(dev.GetKeyButton(2)->GetUserToolText().Find(L"Gamma"), 0);

    // A list that cannot be read says nothing about which macros exist.
    const std::filesystem::path config = core::ToPath(dev.GetUserDataDir()) / "macro.config";
    ASSERT_TRUE(core::WriteFileAtomic(config, std::string_view("{\"MacroInfo\": [")));
    dev.ValidateMacroKeys();
    EXPECT_EQ(keys, dev.GetKeyMap());

    WriteMacroNames(dev, {"Alpha", "Beta"});
    dev.ValidateMacroKeys();
    EXPECT_EQ(2u, dev.GetMacroNames().size());
    std::vector<KeyAssignmentEntry> expected = keys;
    expected[2].Current = expected[2].Default;
    EXPECT_EQ(expected, dev.GetKeyMap());
    EXPECT_EQ(expected[2].Default.Pack(),
              dev.Profile().GetProfileDocument()["KeyList"][2]["Assignment"].asInt());
    EXPECT_EQ(0x700100, dev.Profile().GetProfileDocument()["KeyList"][1]["Assignment"].asInt());
    EXPECT_LT(dev.GetKeyButton(2)->GetUserToolText().Find(L"Gamma"), 0);
    EXPECT_GE(dev.GetKeyButton(1)->GetUserToolText().Find(L"Beta"), 0);
}

// The kept key list of a device whose command channel is closed: a loaded profile is kept with
// nothing pending; an edit (also one another save took into the file) is pending until dropped,
// which puts the kept list back into the key list, the profile file and the key labels; a write
// that fails keeps the edit pending; a macro repair reaches the kept list without making an edit
// pending. Dev as for CheckMacroKeyValidation.
template <typename Dev>
void CheckKeptKeyList(Dev& dev) {
    const CDuiString path = dev.GetProfilePath();
    const std::vector<KeyAssignmentEntry> loaded = dev.GetKeyMap();
    ASSERT_GE(loaded.size(), 3u);
    EXPECT_EQ(loaded, dev.GetKeptKeyMap());
    EXPECT_FALSE(dev.HasPendingKeyEdits());
    EXPECT_FALSE(dev.RevertKeyEdits()) << "nothing to drop";

    // An edit, saved into the file by another save and not written to the device.
    const KeyAssignmentEntry media{{2, 0x30, 0xCD, 0x00}, loaded[2].Default};
    dev.SetSelectedItem(2);
    dev.SetSelectedKeyAssignment(media);
    dev.RefreshKeyLabels();
    ASSERT_NE(nullptr, dev.GetKeyButton(2));
    const CDuiString editedTip = dev.GetKeyButton(2)->GetUserToolText();
    dev.SaveProfile();
    ASSERT_EQ(media.Current.Pack(), KeyListInFile(path)[2].Current.Pack());
    EXPECT_TRUE(dev.HasPendingKeyEdits());
    EXPECT_EQ(loaded, dev.GetKeptKeyMap());
    EXPECT_NE(1, dev.WriteCurrentKeyAssignments(0)) << "no device takes the keys";
    EXPECT_TRUE(dev.HasPendingKeyEdits()) << "a failed write keeps the edit pending";

    EXPECT_TRUE(dev.RevertKeyEdits());
    EXPECT_EQ(loaded, dev.GetKeyMap());
    EXPECT_FALSE(dev.HasPendingKeyEdits());
    EXPECT_EQ(loaded[2].Current.Pack(),
              dev.Profile().GetProfileDocument()["KeyList"][2]["Assignment"].asInt());
    EXPECT_EQ(loaded[2].Current.Pack(), KeyListInFile(path)[2].Current.Pack());
    EXPECT_NE(editedTip, dev.GetKeyButton(2)->GetUserToolText()) << "the label shows the key again";

    // With no key selected nothing is edited.
    dev.ClearSelectedItem();
    dev.SetSelectedKeyAssignment(media);
    EXPECT_FALSE(dev.HasPendingKeyEdits());

    // A profile whose key 1 uses the last of three macros, loaded: the macro then goes, and the
    // repair reaches the kept list too, with nothing pending.
    WriteMacroNames(dev, {"Alpha", "Beta", "Gamma"});
    dev.LoadConfigFiles();
    std::vector<KeyAssignmentEntry> keys = loaded;
    keys[1].Current = {1, 0x70, 2, 0};
    dev.SetKeyMap(keys);
    dev.SaveProfile();
    dev.ApplyProfileData();
    ASSERT_EQ(keys, dev.GetKeptKeyMap());
    ASSERT_FALSE(dev.HasPendingKeyEdits());
    WriteMacroNames(dev, {"Alpha", "Beta"});
    dev.ValidateMacroKeys();
    EXPECT_EQ(loaded, dev.GetKeyMap());
    EXPECT_EQ(loaded, dev.GetKeptKeyMap());
    EXPECT_FALSE(dev.HasPendingKeyEdits());
}

}  // namespace devtest
