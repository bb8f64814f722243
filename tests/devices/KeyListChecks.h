// The key lists a keyboard and a mouse share, checked the same way on either: the keys shown with
// the user's pending edits, the keys last written (or loaded), which alone the profile document
// and the profile files hold whatever saves them, and the repairs that reach both.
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

// The keys a device is taken to hold: written into its profile file, which is applied again as a
// profile the user switches to is.
template <typename Dev>
void LoadAsWritten(Dev& dev, const std::vector<KeyAssignmentEntry>& keys) {
    dev.Profile().SetKeyAssignments(keys);
    dev.SaveProfile();
    dev.ApplyProfileData();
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

    // The selected key takes the entry whole, shown; the profile (document, and file whatever
    // saves it) keeps the key as written.
    dev.SetSelectedItem(2);
    dev.SetSelectedKeyAssignment(macroKey);
    std::vector<KeyAssignmentEntry> expected = factory;
    expected[2] = macroKey;
    EXPECT_EQ(expected, dev.GetKeyMap());
    EXPECT_EQ(factory, dev.GetWrittenKeyMap());
    EXPECT_EQ(factory[2].Current.Pack(),
              dev.Profile().GetProfileDocument()["KeyList"][2]["Assignment"].asInt());
    dev.SaveProfile();
    ASSERT_EQ(factory.size(), KeyListInFile(path).size()) << path.ToUtf8();
    EXPECT_EQ(factory[2].Current.Pack(), KeyListInFile(path)[2].Current.Pack());

    // A whole list replaces the shown one, the same way.
    std::vector<KeyAssignmentEntry> edited = factory;
    edited[0].Current = {0, 0x30, 0xE9, 0x00};
    dev.SetKeyMap(edited);
    EXPECT_EQ(edited, dev.GetKeyMap());
    dev.SaveProfile();
    EXPECT_EQ(factory[0].Current.Pack(), KeyListInFile(path)[0].Current.Pack());
    EXPECT_EQ(factory, dev.GetWrittenKeyMap());

    // A selected key the list no longer reaches changes nothing.
    dev.SetSelectedItem(3);
    const std::vector<KeyAssignmentEntry> shorter(edited.begin(), edited.begin() + 3);
    dev.SetKeyMap(shorter);
    dev.SetSelectedKeyAssignment(macroKey);
    EXPECT_EQ(shorter, dev.GetKeyMap());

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

// A macro removed from "macro.config" takes its keys back to their defaults: the written keys, in
// the profile document too, and a pending edit alike, and the labels; the macro names are read
// again; a list that cannot be read resets nothing. Dev as for CheckKeyListSetters, with key
// buttons 1 to 3 on its page.
template <typename Dev>
void CheckMacroKeyValidation(Dev& dev) {
    WriteMacroNames(dev, {"Alpha", "Beta", "Gamma"});
    dev.LoadConfigFiles();
    std::vector<KeyAssignmentEntry> keys = dev.GetKeyMap();
    ASSERT_GE(keys.size(), 4u);
    keys[1].Current = {1, 0x70, 1, 0};  // Beta
    keys[2].Current = {2, 0x71, 2, 3};  // Gamma, three times
    ASSERT_NO_FATAL_FAILURE(LoadAsWritten(dev, keys));
    // A pending edit on Gamma too.
    std::vector<KeyAssignmentEntry> shown = keys;
    shown[3].Current = {3, 0x70, 2, 0};
    dev.SetKeyMap(shown);
    dev.RefreshKeyLabels();
    ASSERT_NE(nullptr, dev.GetKeyButton(2));
    ASSERT_GE(dev.GetKeyButton(2)->GetUserToolText().Find(L"Gamma"), 0);

    // A list that cannot be read says nothing about which macros exist.
    const std::filesystem::path config = core::ToPath(dev.GetUserDataDir()) / "macro.config";
    ASSERT_TRUE(core::WriteFileAtomic(config, std::string_view("{\"MacroInfo\": [")));
    dev.ValidateMacroKeys();
    EXPECT_EQ(shown, dev.GetKeyMap());
    EXPECT_EQ(keys, dev.GetWrittenKeyMap());

    WriteMacroNames(dev, {"Alpha", "Beta"});
    dev.ValidateMacroKeys();
    EXPECT_EQ(2u, dev.GetMacroNames().size());
    std::vector<KeyAssignmentEntry> expected = keys;
    expected[2].Current = expected[2].Default;
    EXPECT_EQ(expected, dev.GetWrittenKeyMap());
    EXPECT_EQ(expected, dev.GetKeyMap()) << "the pending edit on Gamma went with it";
    EXPECT_FALSE(dev.HasPendingKeyEdits());
    EXPECT_EQ(expected[2].Default.Pack(),
              dev.Profile().GetProfileDocument()["KeyList"][2]["Assignment"].asInt());
    EXPECT_EQ(0x700100, dev.Profile().GetProfileDocument()["KeyList"][1]["Assignment"].asInt());
    EXPECT_LT(dev.GetKeyButton(2)->GetUserToolText().Find(L"Gamma"), 0);
    EXPECT_LT(dev.GetKeyButton(3)->GetUserToolText().Find(L"Gamma"), 0);
    EXPECT_GE(dev.GetKeyButton(1)->GetUserToolText().Find(L"Beta"), 0);
}

// The pending edits of a device whose command channel is closed: a loaded profile is written
// with nothing pending; an edit is pending, shown and in no save of the profile, until dropped,
// which shows the written keys again on the key labels; a write that cannot be sent leaves it
// pending and the device's keys as they were known. Dev as for CheckMacroKeyValidation.
template <typename Dev>
void CheckPendingKeyEdits(Dev& dev) {
    const CDuiString path = dev.GetProfilePath();
    const std::vector<KeyAssignmentEntry> loaded = dev.GetKeyMap();
    ASSERT_GE(loaded.size(), 3u);
    EXPECT_EQ(loaded, dev.GetWrittenKeyMap());
    EXPECT_FALSE(dev.HasPendingKeyEdits());
    EXPECT_FALSE(dev.RevertKeyEdits()) << "nothing to drop";

    const KeyAssignmentEntry media{{2, 0x30, 0xCD, 0x00}, loaded[2].Default};
    dev.SetSelectedItem(2);
    dev.SetSelectedKeyAssignment(media);
    dev.RefreshKeyLabels();
    ASSERT_NE(nullptr, dev.GetKeyButton(2));
    const CDuiString editedTip = dev.GetKeyButton(2)->GetUserToolText();
    dev.SaveProfile();
    EXPECT_EQ(loaded[2].Current.Pack(), KeyListInFile(path)[2].Current.Pack());
    EXPECT_TRUE(dev.HasPendingKeyEdits());
    EXPECT_EQ(loaded, dev.GetWrittenKeyMap());
    EXPECT_NE(1, dev.WriteCurrentKeyAssignments(0)) << "no device takes the keys";
    EXPECT_NE(1, dev.WriteKeyList(0, dev.GetKeyMap()).keys);
    EXPECT_TRUE(dev.HasPendingKeyEdits()) << "a write not sent keeps the edit pending";
    EXPECT_FALSE(dev.KeysUnknown()) << "nothing was sent";

    // The same choice as the written key is no edit.
    dev.SetSelectedKeyAssignment(loaded[2]);
    EXPECT_FALSE(dev.HasPendingKeyEdits());
    dev.SetSelectedKeyAssignment(media);

    EXPECT_TRUE(dev.RevertKeyEdits());
    EXPECT_EQ(loaded, dev.GetKeyMap());
    EXPECT_FALSE(dev.HasPendingKeyEdits());
    EXPECT_NE(editedTip, dev.GetKeyButton(2)->GetUserToolText()) << "the label shows the key again";

    // With no key selected nothing is edited.
    dev.ClearSelectedItem();
    dev.SetSelectedKeyAssignment(media);
    EXPECT_FALSE(dev.HasPendingKeyEdits());
}

}  // namespace devtest
