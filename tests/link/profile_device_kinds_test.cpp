// The keyboard, mouse and headset topics of the profile data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/JsonFileUtil.h"
#include "link/ProfiledataHeadset.h"
#include "link/ProfiledataKeyboard.h"
#include "link/ProfiledataMouse.h"
#include "platform/core/Paths.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(CJsonFileUtil::ParseText(text, v)) << text;
    return v;
}

class DeviceKinds : public ::testing::Test {
protected:
    // Loads data from a profile file whose entry is the given JSON object.
    template <typename Data>
    void Load(Data& data, const std::string& entry) {
        // The counter is static per template instantiation, so it lives across tests and
        // successive loads of one data type get fresh names (p0.Json, p1.Json, ...); reloading the
        // same object therefore always reads a new file, never an earlier one.
        static int n = 0;
        std::string name = "p";
        name += std::to_string(n++);
        name += ".Json";
        fs::path file = env_.Root() / "data" / name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before LoadProfile reads it; the entry becomes the only element of the "Device"
        // array.
        std::ofstream(file) << "{\"Device\":[" << entry << "]}";
        // Setting the path as well as loading from it lets later SaveProfile and GetProfilePath
        // calls, such as the reload in KeyboardSystemAndDualFunction, refer to this same file.
        data.SetProfilePath(core::FromPath(file));
        data.LoadProfile(core::FromPath(file));
    }

    testenv::TempXdg env_;
};

TEST_F(DeviceKinds, KeyboardZeroFillsMissingCustomColours) {
    CKeyboardProfiledata kb;
    Load(kb, "{}");
    EXPECT_EQ(kb.GetCustomLightModeGroupIndex(), 0);
    // Reading has a side effect here: the test expects this call to create group 0 in the
    // document, holding three zero colour objects.
    std::vector<LedColor> colors = kb.GetLightColorInfo(0, 3);
    EXPECT_EQ(colors, std::vector<LedColor>(3, LedColor{0, 0, 0, 0}));
    const Json::Value zero = Parse(R"({"Alpha":0,"Blue":0,"Green":0,"Red":0})");
    // Indexing 0 on an empty array creates a null element that append turns into an array, giving
    // [[zero, zero, zero]].
    Json::Value groups(Json::arrayValue);
    groups[0u].append(zero);
    groups[0u].append(zero);
    groups[0u].append(zero);
    EXPECT_EQ(kb.GetProfileDocument()["CustomLightMode"]["LightColorInfo"], groups);

    // Two stored entries read with count 4 keep their colours and gain two zero entries; a group
    // longer than the count keeps its extra entries.
    CKeyboardProfiledata two;
    Load(two, R"({"CustomLightMode":{"CustomLightModeGroupIndex":1,"LightColorInfo":[
        [{"Red":1,"Green":2,"Blue":3,"Alpha":4},{"Red":9,"Green":9,"Blue":9,"Alpha":9},{"Red":7}],
        [{"Red":10,"Green":20,"Blue":30,"Alpha":255},{"Red":300,"Green":-1}]]}})");
    int group = two.GetCustomLightModeGroupIndex();
    EXPECT_EQ(group, 1);
    colors = two.GetLightColorInfo(group, 4);
    // Channels wrap to a byte: Red 300 becomes 300 - 256 = 44 and Green -1 becomes 255; the
    // missing Blue and Alpha read 0, and positions 2 and 3, absent from the file, are zero
    // colours.
    EXPECT_EQ(colors, (std::vector<LedColor>{
                          {10, 20, 30, 255}, {44, 255, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
    const Json::Value& stored = two.GetProfileDocument()["CustomLightMode"]["LightColorInfo"];
    // The read with count 4 also grows stored group 1 from two entries to four, padding with zero
    // objects.
    EXPECT_EQ(stored[1u].size(), 4u);
    EXPECT_EQ(stored[1u][3u], zero);
    // A count shorter than the group trims only the returned vector; the stored group 0 keeps all
    // three entries.
    EXPECT_EQ(two.GetLightColorInfo(0, 2).size(), 2u);
    EXPECT_EQ(stored[0u].size(), 3u);
    // The cache holds the most recent read, count 2, not the earlier count 4.
    EXPECT_EQ(two.CachedLightColors().size(), 2u);
}

TEST_F(DeviceKinds, KeyboardGroupIndexFromAFileIsBounded) {
    // Each stored value is negative, too large or not an integer; even the string "3" and the
    // array [2] are not converted, so every case reads as group 0.
    for (const char* stored : {"-1", "128", "1000000000", "\"3\"", "[2]"}) {
        SCOPED_TRACE(stored);
        CKeyboardProfiledata kb;
        Load(kb,
             std::string(R"({"CustomLightMode":{"CustomLightModeGroupIndex":)") + stored + "}}");
        EXPECT_EQ(kb.GetCustomLightModeGroupIndex(), 0);
    }
    CKeyboardProfiledata kb;
    Load(kb, "{}");
    const Json::Value before = kb.GetProfileDocument();
    // The values are one below the first group, one past the last and far past it; each read gives
    // the requested count of zero colours and each write is expected to change nothing.
    for (int group : {-1, CKeyboardProfiledata::kMaxCustomLightGroups, 1 << 30}) {
        EXPECT_EQ(kb.GetLightColorInfo(group, 2), std::vector<LedColor>(2, LedColor{}));
        kb.SetLightColorInfo(std::vector<LedColor>{{1, 1, 1, 1}}, group);
        kb.SetCustomLightModeGroupIndex(group);
    }
    // Out-of-range reads, unlike the in-range read above, add no groups, and the setters leave the
    // document equal to the snapshot.
    EXPECT_EQ(kb.GetProfileDocument(), before);
    // Counts are cut to what a keyboard can have.
    EXPECT_EQ(kb.GetLightColorInfo(0, 1 << 30).size(),
              static_cast<std::size_t>(CKeyboardProfiledata::kMaxLedColors));
    // A negative count gives an empty result rather than an error.
    EXPECT_TRUE(kb.GetLightColorInfo(0, -5).empty());
}

TEST_F(DeviceKinds, KeyboardSetLightColorInfoKeepsOtherMembersAndEntries) {
    CKeyboardProfiledata kb;
    Load(kb,
         R"({"CustomLightMode":{"LightColorInfo":[[{"Red":1,"Note":"x"},{"Red":2},{"Red":3}]]}})");
    // This overload takes the group first, unlike the colours-first form used elsewhere; one
    // colour overwrites only entry 0, merging its four channels into the existing object so "Note"
    // survives.
    kb.SetLightColorInfo(0, std::vector<LedColor>{{9, 8, 7, 6}});
    const Json::Value& g = kb.GetProfileDocument()["CustomLightMode"]["LightColorInfo"][0u];
    EXPECT_EQ(g[0u], Parse(R"({"Red":9,"Green":8,"Blue":7,"Alpha":6,"Note":"x"})"));
    EXPECT_EQ(g[2u]["Red"].asInt(), 3);
    EXPECT_EQ(g.size(), 3u);
}

TEST_F(DeviceKinds, KeyboardSystemAndDualFunction) {
    CKeyboardProfiledata kb;
    Load(kb, R"({"SystemStages":{"Repeat":70000,"RepeatDelay":2,"PollingRate":3},
                 "DualFunction":{"Key1ToF1":1,"Keep":"me"}})");
    KeyboardSystemSettings s = kb.GetSystemStages();
    // Repeat wraps to 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(s.Repeat, 70000 % 65536);
    EXPECT_EQ(s.RepeatDelay, 2);
    EXPECT_EQ(s.PollingRate, 3);
    EXPECT_EQ(kb.CachedSystemStages(), s);
    DWORD words[3];
    kb.GetSystemStageWords(words);
    // Word 0 packs the first field in the low half and the second in the high half: 4464 | (2 <<
    // 16).
    EXPECT_EQ(words[0], 4464u | (2u << 16));

    // Two packed words, low half first, fill the four fields as 1, 2, 3, 4; other members of
    // "DualFunction" are kept.
    kb.SetDualFunction(0x00020001u, 0x00040003u);
    EXPECT_EQ(kb.GetDualFunction(), (DualFunctionSettings{1, 2, 3, 4}));
    EXPECT_EQ(kb.GetProfileDocument()["DualFunction"]["Keep"].asString(), "me");
    // The three-argument form also takes packed words: 1, 2 and 3 fill fields one, three and five,
    // and their zero high halves clear fields two, four and six.
    kb.SetSystemStages(1, 2, 3);
    EXPECT_EQ(kb.GetSystemStages(), (KeyboardSystemSettings{1, 0, 2, 0, 3, 0}));

    CKeyboardProfiledata none;
    Load(none, "{}");
    none.SetSystemStages(KeyboardSystemSettings{5, 5, 5, 5, 5, 5});
    none.LoadProfile(none.GetProfilePath());  // reload: the change was never saved
    // The unsaved 5s are gone after reloading the file, and the cache matches the reloaded
    // defaults too.
    EXPECT_EQ(none.GetSystemStages(), KeyboardSystemSettings{});
    EXPECT_EQ(none.CachedSystemStages(), KeyboardSystemSettings{});
    EXPECT_EQ(none.GetDualFunction(), DualFunctionSettings{});
}

TEST_F(DeviceKinds, MouseStagesComeOnlyFromTheLoadedProfile) {
    // Builds a "DPIStages" member with count stages whose StageDPIX runs dpi, dpi + 1, ...;
    // StageActive is the last index, so count 4 with dpi 200 gives StageActive 3 and DPIs 200 to
    // 203.
    auto stagesJson = [](int count, int dpi) {
        std::string s =
            R"({"DPIStages":{"StageActive":)" + std::to_string(count - 1) + R"(,"StageDPIs":[)";
        for (int i = 0; i < count; ++i) {
            s += i ? "," : "";
            s += R"({"StageActive":1,"StageDPIX":)" + std::to_string(dpi + i) + "}";
        }
        return s + "]}}";
    };
    CMouseProfiledata mouse;
    Load(mouse, stagesJson(6, 100));
    EXPECT_EQ(mouse.GetDPIStages().size(), 6u);
    EXPECT_EQ(mouse.GetStageActive(), 5);

    // Switching to a profile with four stages gives exactly those four.
    Load(mouse, stagesJson(4, 200));
    std::vector<DpiStage> four = mouse.GetDPIStages();
    ASSERT_EQ(four.size(), 4u);
    // The last of four stages built from 200 is 200 + 3 = 203.
    EXPECT_EQ(four[3].StageDPIX, 203);
    EXPECT_EQ(mouse.GetStageActive(), 3);
    EXPECT_EQ(mouse.CachedStages(), four);

    // A profile without stages: none, and the active stage is 0, not the previous profile's.
    Load(mouse, "{}");
    EXPECT_TRUE(mouse.GetDPIStages().empty());
    EXPECT_EQ(mouse.GetStageActive(), 0);

    // SetDPIStages with four onto a profile with six keeps stages 4 and 5.
    Load(mouse, stagesJson(6, 100));
    // Four stages onto six replace stages 0 to 3 and keep 4 and 5: merged[0] is 200 and merged[5]
    // is still 100 + 5 = 105.
    mouse.SetDPIStages(four);
    std::vector<DpiStage> merged = mouse.GetDPIStages();
    ASSERT_EQ(merged.size(), 6u);
    EXPECT_EQ(merged[0].StageDPIX, 200);
    EXPECT_EQ(merged[5].StageDPIX, 105);

    mouse.SetStageActive(4);
    // The active stage is written into the document, not only held in memory.
    EXPECT_EQ(mouse.GetProfileDocument()["DPIStages"]["StageActive"].asInt(), 4);
    EXPECT_EQ(mouse.GetStageActive(), 4);
}

TEST_F(DeviceKinds, MouseReportRateIsReadOnItsOwn) {
    struct Case {
        const char* entry;
        MouseSystemSettings expected;
    };
    // The last field, ReportRate, comes from "ReportStages", separate from "SystemStages";
    // WheelScorlllinse 70000 wraps to 70000 - 65536 = 4464 in field five, and the misspelled
    // member names are the ones the profile uses.
    const Case cases[] = {
        {R"({})", {}},
        {R"({"ReportStages":{"StageActive":3}})", {0, 0, 0, 0, 0, 3}},
        {R"({"SystemStages":{"DoubleClickTime":500,"WheelScorlllinse":70000}})",
         {500, 0, 0, 0, 4464, 0}},
        {R"({"SystemStages":{"MouseSpeed":10,"ScorllPage":1},"ReportStages":{"StageActive":2}})",
         {0, 10, 0, 1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        CMouseProfiledata mouse;
        Load(mouse, c.entry);
        EXPECT_EQ(mouse.GetSystemStages(), c.expected);
        EXPECT_EQ(mouse.CachedSystemStages(), c.expected);
        // A save round trip keeps the report rate.
        mouse.SetSystemStages(mouse.GetSystemStages());
        EXPECT_EQ(mouse.GetProfileDocument()["ReportStages"]["StageActive"].asInt(),
                  c.expected.ReportRate);
        DWORD words[3];
        mouse.GetSystemStageWords(words);
        // The report rate is the high half of the third packed word.
        EXPECT_EQ(words[2] >> 16, c.expected.ReportRate);
    }
    CMouseProfiledata mouse;
    Load(mouse, "{}");
    // Packed low half first: 0x000A01F4 gives 500 and 10, 0x00010001 gives 1 and 1, 0x00040003
    // gives 3 and 4.
    mouse.SetSystemStages(0x000A01F4u, 0x00010001u, 0x00040003u);
    EXPECT_EQ(mouse.GetSystemStages(), (MouseSystemSettings{500, 10, 1, 1, 3, 4}));
}

TEST_F(DeviceKinds, MouseCorrectInfo) {
    CMouseProfiledata mouse;
    Load(mouse, R"({"CorrectInfo":[{"CorrectPixThresh":5,"CorrectMinSq":2,"CorrectSelect":1,
                   "CorrectName":"Gerade"},{"CorrectName":null},3]})");
    // The array length is kept: an entry whose name is null and the bare number 3 both become
    // default entries.
    std::vector<CorrectInfoEntry> e = mouse.GetCorrectInfo();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0], (CorrectInfoEntry{5, 2, 1, CDuiString(L"Gerade")}));
    EXPECT_EQ(e[1], CorrectInfoEntry{});
    EXPECT_EQ(e[2], CorrectInfoEntry{});
    EXPECT_EQ(mouse.CachedCorrectInfo(), e);
    Load(mouse, "{}");
    // Loading a profile without "CorrectInfo" drops the earlier entries instead of keeping them.
    EXPECT_TRUE(mouse.GetCorrectInfo().empty());
}

TEST_F(DeviceKinds, HeadsetPresetSelection) {
    // Builds thirteen presets, 0 to 12, each with ten bands whose value is preset * 100 + band;
    // preset 12 band 9 is 1209.
    std::string presets = R"({"EQHzValueInfo":[)";
    for (int p = 0; p <= 12; ++p) {
        presets += p ? "," : "";
        presets += "[";
        for (int b = 0; b < 10; ++b) {
            presets += b ? "," : "";
            presets += R"({"value":)" + std::to_string(p * 100 + b) + "}";
        }
        presets += "]";
    }
    presets += "]}";
    CHs6533Profiledata hs;
    Load(hs, presets);
    struct Case {
        int type;
        int preset;  // -1: empty
    };
    // Types 1 to 12 pick their own preset; 0, 14 and -1 all give preset 1, so preset 0 is never
    // returned; type 13 gives no values.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{12, 12}, Case{13, -1}, Case{14, 1}, Case{-1, 1}}) {
        SCOPED_TRACE(c.type);
        std::vector<int> v = hs.GetEqValues(c.type);
        if (c.preset < 0) {
            EXPECT_TRUE(v.empty());
            continue;
        }
        ASSERT_EQ(v.size(), 10u);
        EXPECT_EQ(v[0], c.preset * 100);
        EXPECT_EQ(v[9], c.preset * 100 + 9);
    }
    const Json::Value before = hs.GetProfileDocument();
    // Writing type 13 leaves the document unchanged, matching its empty read.
    hs.SetEqValue(13, std::vector<int>(10, 5));
    EXPECT_EQ(hs.GetProfileDocument(), before);

    // Values outside a byte, negative ones included, are kept as they are.
    std::vector<int> wide = {-12, 300, 0, 70000, -70000, 1, 2, 3, 4, 2147483647};
    hs.SetEqValue(4, wide);
    // Values are stored as full ints, not wrapped to a byte, so the extremes read back exactly.
    EXPECT_EQ(hs.GetEqValues(4), wide);
    // A short list writes the bands it has.
    hs.SetEqValue(4, {7, 8});
    std::vector<int> after = hs.GetEqValues(4);
    EXPECT_EQ(after[0], 7);
    EXPECT_EQ(after[1], 8);
    // Band 2 reads 0 afterwards; the previous write also stored 0 there.
    EXPECT_EQ(after[2], 0);
}

TEST_F(DeviceKinds, HeadsetCustomEqualisersFromAnEmptyProfile) {
    CHs6533Profiledata hs;
    Load(hs, "{}");
    // Reading an absent custom equaliser gives ten zeros and creates its slot in the document.
    EXPECT_EQ(hs.GetCustomEqValues(2), std::vector<int>(10, 0));
    // The stored shape: the first band written as 0, the others present with a null value.
    Json::Value expected(Json::arrayValue);
    // Indexing 2 on an empty array fills slots 0 and 1 with null, matching what the read stored
    // before index 2.
    expected[2u][0u]["value"] = 0;
    for (Json::ArrayIndex b = 1; b < 10; ++b) {
        expected[2u][b]["value"] = Json::Value();
    }
    EXPECT_EQ(hs.GetProfileDocument()["CustomEQHzValueInfo"], expected);
    ASSERT_TRUE(hs.SaveProfile());
    CHs6533Profiledata again;
    again.LoadProfile(hs.GetProfilePath());
    // After a save and fresh load, the null bands still read as 0.
    EXPECT_EQ(again.GetCustomEqValues(2), std::vector<int>(10, 0));

    // Indexes outside the custom range give zeros and leave the document alone.
    const Json::Value before = again.GetProfileDocument();
    // One below the range, the first index past it and far past it; reads give zeros and writes
    // are ignored.
    for (int index : {-1, CHs6533Profiledata::kMaxCustomEq, 1 << 30}) {
        EXPECT_EQ(again.GetCustomEqValues(index), std::vector<int>(10, 0));
        again.SetCustomEqValue(index, std::vector<int>(10, 1));
    }
    EXPECT_EQ(again.GetProfileDocument(), before);

    // Index 19 is inside the custom range, and negative band values are kept.
    again.SetCustomEqValue(19, std::vector<int>(10, -3));
    EXPECT_EQ(again.GetCustomEqValues(19), std::vector<int>(10, -3));
}

TEST_F(DeviceKinds, HeadsetNamesAndSystemSettings) {
    CHs6533Profiledata hs;
    Load(hs, R"({"CustomEQNameInfo":[{"Name":"Bass"},{},{"Name":"Stimme 声"}]})");
    // An entry without "Name" reads as an empty string, and non-ASCII names convert to wide text.
    EXPECT_EQ(hs.GetCustomEqNames(), (std::vector<CDuiString>{L"Bass", L"", L"Stimme 声"}));
    hs.SetCustomEqName({L"Eins", L"Zwei"});
    // Setting names replaces the whole array: two names leave two entries, not three.
    EXPECT_EQ(hs.GetProfileDocument()["CustomEQNameInfo"],
              Parse(R"([{"Name":"Eins"},{"Name":"Zwei"}])"));
    hs.SetCustomEqName({});
    // An empty list removes the content, leaving the member null, and reading gives no names.
    EXPECT_TRUE(hs.GetProfileDocument()["CustomEQNameInfo"].isNull());
    EXPECT_TRUE(hs.GetCustomEqNames().empty());
    // A name left null in the file, as mutable access saves it, reads as the empty string.
    Load(hs, R"({"CustomEQNameInfo":[{"Name":null},{"Name":"A"}]})");
    EXPECT_EQ(hs.GetCustomEqNames(), (std::vector<CDuiString>{L"", L"A"}));

    // The profile just loaded has no "SystemSetStages", so the read gives all defaults.
    EXPECT_EQ(hs.GetSystemSetStages(), HeadsetSystemSet{});
    Load(hs, R"({"SystemSetStages":{"EqType":13,"CustomEqSeletIndex":4,"Other":1}})");
    HeadsetSystemSet s = hs.GetSystemSetStages();
    EXPECT_EQ(s.EqType, 13);
    EXPECT_EQ(s.CustomEqSeletIndex, 4);
    s.MicInValue = 80;
    hs.SetSystemSetStages(s);
    // Writing the settings merges into the stored object and keeps members such as "Other".
    EXPECT_EQ(hs.GetProfileDocument()["SystemSetStages"]["Other"].asInt(), 1);
    EXPECT_EQ(hs.CachedSystemSet(), s);
}

// The factory profiles shipped with the program load and carry what the devices read.
TEST_F(DeviceKinds, ShippedFactoryProfiles) {
    // Factory files are read from the source tree, while each device's own profile is written
    // under the temporary root.
    const fs::path factory =
        testenv::SourceDir() / "resources" / "DefaultData" / "DefaultDataJason";
    CKeyboardProfiledata kb;
    kb.SetDefaultProfilePath(core::FromPath(factory / "keyboard_T410_US.Json"));
    fs::path profile = env_.Root() / "data" / "kb.Json";
    kb.SetProfilePath(core::FromPath(profile));
    // The profile file does not exist yet; loading is expected to build it from the default
    // profile, which the existence check below confirms.
    kb.LoadProfile(kb.GetProfilePath());
    std::vector<KeyAssignmentEntry> keys = kb.GetKeyAssignments();
    ASSERT_EQ(keys.size(), 170u);
    EXPECT_EQ(keys[0].Default.Pack(), 0x200029);
    EXPECT_EQ(keys[16].Default.Pack(), 0xA01B00);
    EXPECT_EQ(keys[169].Default.Pack(), 0x200000);
    // A count of 170 matches the 170 key assignments of this factory profile.
    EXPECT_EQ(kb.GetLightColorInfo(kb.GetCustomLightModeGroupIndex(), 170).size(), 170u);
    EXPECT_TRUE(fs::exists(profile));

    CMouseProfiledata mouse;
    mouse.SetDefaultProfilePath(core::FromPath(factory / "mouse.Json"));
    // Here the profile path is passed only to LoadProfile, without SetProfilePath.
    mouse.LoadProfile(core::FromPath(env_.Root() / "data" / "m.Json"));
    EXPECT_EQ(mouse.GetKeyAssignments().size(), 11u);
    EXPECT_EQ(mouse.GetDPIStages().size(), 5u);
    EXPECT_FALSE(mouse.GetCorrectInfo().empty());

    CHs6533Profiledata hs;
    hs.SetDefaultProfilePath(core::FromPath(factory / "HD.Json"));
    hs.LoadProfile(core::FromPath(env_.Root() / "data" / "h.Json"));
    EXPECT_EQ(hs.GetEqValues(1), (std::vector<int>{7, 11, 2, -3, -1, 4, 9, 12, 9, 5}));
    EXPECT_EQ(hs.GetEqValues(12), (std::vector<int>{2, 1, -2, -4, -8, 4, 12, 16, 18, 15}));

    CBasicProfiledata pad;
    pad.SetDefaultProfilePath(core::FromPath(factory / "MousePad.Json"));
    pad.LoadProfile(core::FromPath(env_.Root() / "data" / "pad.Json"));
    // The mouse pad uses the basic profile type and only its light settings are checked for being
    // non-default.
    EXPECT_NE(pad.GetLightInfo(), LightInfo{});
}

}  // namespace
