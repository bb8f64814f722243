// Every record type written through its profile accessor, saved, and read back by a fresh object
// from the file, over values at the edges of each field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/JsonFileUtil.h"
#include "link/Profiledata.h"
#include "link/ProfiledataHeadset.h"
#include "link/ProfiledataKeyboard.h"
#include "link/ProfiledataMouse.h"
#include "platform/core/Paths.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

class RecordRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is kept in the profile classes' string type; ToPath converts it back for file
        // access.
        path_ = core::FromPath(env_.Root() / "data" / "p.Json");
        // The file starts with one empty device entry plus a name and UUID so the profile loads as
        // a whole document.
        std::ofstream(core::ToPath(path_))
            << R"({"Device":[{}],"profilename":"P","profileUUID":"U"})";
    }

    // Writes with set on one object, saves, and reads with get on a fresh one.
    template <typename Data, typename Set, typename Get>
    auto Through(Set set, Get get) {
        // Writer and reader are separate objects, so the value must pass through the file and not
        // through memory; every call in a test reuses the same file, so earlier writes stay in it.
        Data writer;
        writer.SetProfilePath(path_);
        writer.LoadProfile(path_);
        set(writer);
        EXPECT_TRUE(writer.SaveProfile());
        Data reader;
        reader.SetProfilePath(path_);
        reader.LoadProfile(path_);
        return get(reader);
    }

    // Sets one member of the stored entry to a raw JSON text.
    void StoreRaw(const char* member, const std::string& json) {
        // Edits the file directly to store values the setters would never write; an ASSERT failure
        // here returns from this helper only.
        CJsonFileUtil::ReadState state;
        Json::Value root = CJsonFileUtil::ReadJsonFileAt(core::ToPath(path_), state);
        Json::Value v;
        ASSERT_TRUE(CJsonFileUtil::ParseText(json, v));
        root["Device"][0u][member] = v;
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(core::ToPath(path_), root));
    }

    testenv::TempXdg env_;
    CDuiString path_;
};

TEST_F(RecordRoundTrip, LightInfo) {
    const LightInfo values[] = {
        LightInfo{},
        LightInfo{255, 255, 255, 255, 1, 255, 255, 255, 0, 0, 255, 255, 255, 0, 255, 255, 255},
        LightInfo{30, 4, 2, 1, 0, 1, 128, 254, 0, 0, 7, 8, 9, 0, 10, 127, 29},
    };
    for (const LightInfo& li : values) {
        // Each set writes all fields, so a later value fully replaces an earlier one in the shared
        // file.
        LightInfo back = Through<CBasicProfiledata>([&](auto& d) { d.SetLightInfo(li); },
                                                    [](auto& d) { return d.GetLightInfo(); });
        EXPECT_EQ(back, li);
    }
    // Reserved bytes and the present flag are not stored; the flag is stored as 0 or 1.
    LightInfo odd{};
    odd.Reserved8 = 1;
    odd.Reserved9 = 2;
    odd.Present = 1;
    odd.MultiColor = 5;
    LightInfo back = Through<CBasicProfiledata>([&](auto& d) { d.SetLightInfo(odd); },
                                                [](auto& d) { return d.GetLightInfo(); });
    // Of the fields set on odd, only MultiColor survives, as 1.
    EXPECT_EQ(back, (LightInfo{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(RecordRoundTrip, LightInfoFlagsAndUnknownKeys) {
    // true and any nonzero number read as 1; on writing, the flag becomes the integer 1.
    for (const char* flag : {"true", "1", "5", "-1"}) {
        SCOPED_TRACE(flag);
        StoreRaw("LightInfo",
                 std::string(R"({"MultiColor":)") + flag + R"(,"Red":300,"Mystery":1})");
        CBasicProfiledata d;
        d.LoadProfile(path_);
        LightInfo li = d.GetLightInfo();
        EXPECT_EQ(li.MultiColor, 1);
        // Red wraps to a byte: 300 - 256 = 44.
        EXPECT_EQ(li.Red, 44);
        d.SetLightInfo(li);
        EXPECT_EQ(d.GetProfileDocument()["LightInfo"]["MultiColor"], Json::Value(1));
        EXPECT_FALSE(d.GetProfileDocument()["LightInfo"].isMember("Mystery"));
        // The written object has fourteen members, the seventeen fields less Reserved8, Reserved9
        // and Present, and unknown keys such as "Mystery" are dropped.
        EXPECT_EQ(d.GetProfileDocument()["LightInfo"].size(), 14u);
    }
}

TEST_F(RecordRoundTrip, AudioLightSettings) {
    const AudioLightSettings values[] = {
        AudioLightSettings{},
        AudioLightSettings{255, 255, 255, 255, 255, 255, 255, 1, 1},
        AudioLightSettings{6, 1, 2, 3, 4, 5, 6, 0, 1},
    };
    for (const AudioLightSettings& s : values) {
        EXPECT_EQ(Through<CBasicProfiledata>([&](auto& d) { d.SetAudioLightInfo(s); },
                                             [](auto& d) { return d.GetAudioLightInfo(); }),
                  s);
    }
    StoreRaw("AudioLightInfo", R"({"7ColorFlags":true,"ColorTypeFlags":3,"AudioMode":257})");
    CBasicProfiledata d;
    d.LoadProfile(path_);
    // 257 wraps to 257 - 256 = 1, and the flags true and 3 both read as 1.
    EXPECT_EQ(d.GetAudioLightInfo(), (AudioLightSettings{1, 0, 0, 0, 0, 0, 0, 1, 1}));
}

TEST_F(RecordRoundTrip, KeyAssignments) {
    std::vector<KeyAssignmentEntry> list(4);
    list[0].Current = KeyAssignment{0, 0xFF, 0xFF, 0xFF};
    list[1].Current = KeyAssignment{1, 0x70, 49, 3};
    list[2].Current = KeyAssignment{2, 0x00, 0x00, 0x00};
    list[3].Current = KeyAssignment{3, 0x20, 0x02, 0x04};
    auto back = Through<CBasicProfiledata>([&](auto& d) { d.SetKeyAssignments(list); },
                                           [](auto& d) { return d.GetKeyAssignments(); });
    ASSERT_EQ(back.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(back[i].Current, list[i].Current);
        // Default is not stored; it reads back with only its first field set, to the entry's
        // position i.
        EXPECT_EQ(back[i].Default, (KeyAssignment{static_cast<WORD>(i), 0, 0, 0}));
    }
}

// The mark of what the device holds of the profile: the keys unknown saved as the integer 1, the
// whole profile unknown as 2, each read back; an entry without it, or with 0 or false, reads as
// held; made held, the member goes and the entry is as an older program writes it. A file an
// older program wrote (true or 1) still means the keys alone; any other value that is there (a
// number, a text, null, an array, an object) reads as the whole profile unknown, so a hand-edited
// mark never lets a start read another profile into this one. Keys known again leave the whole
// profile's mark as it is.
TEST_F(RecordRoundTrip, KeysUnknown) {
    using Holds = CBasicProfiledata::DeviceHolds;
    // Reads the stored device entry straight from the file, bypassing the profile classes.
    auto entry = [this] {
        CJsonFileUtil::ReadState state;
        return CJsonFileUtil::ReadJsonFileAt(core::ToPath(path_), state)["Device"][0u];
    };
    EXPECT_TRUE(Through<CBasicProfiledata>([](auto& d) { d.SetKeysUnknown(true); },
                                           [](auto& d) { return d.GetKeysUnknown(); }));
    Json::Value marked(Json::objectValue);
    marked["KeysUnknown"] = 1;
    // Apart from the mark the entry stays empty, so setting it adds no other members.
    EXPECT_EQ(entry(), marked);
    EXPECT_EQ(Through<CBasicProfiledata>([](auto& d) { d.SetDeviceHolds(Holds::Unknown); },
                                         [](auto& d) { return d.GetDeviceHolds(); }),
              Holds::Unknown);
    marked["KeysUnknown"] = 2;
    EXPECT_EQ(entry(), marked);
    EXPECT_EQ(Through<CBasicProfiledata>([](auto& d) { d.SetDeviceHolds(Holds::Profile); },
                                         [](auto& d) { return d.GetDeviceHolds(); }),
              Holds::Profile);
    EXPECT_EQ(entry(), Json::Value(Json::objectValue));
    struct Case {
        const char* stored;
        Holds holds;
    };
    const Case cases[] = {
        {"true", Holds::AllButKeys}, {"1", Holds::AllButKeys}, {"1.0", Holds::AllButKeys},
        {"2", Holds::Unknown},       {"-1", Holds::Unknown},   {"0.5", Holds::Unknown},
        {"false", Holds::Profile},   {"0", Holds::Profile},    {"0.0", Holds::Profile},
        {"\"yes\"", Holds::Unknown},   {"\"2\"", Holds::Unknown},  {"\"0\"", Holds::Unknown},
        {"[true]", Holds::Unknown},  {"[]", Holds::Unknown},   {"{}", Holds::Unknown},
        {"null", Holds::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        StoreRaw("KeysUnknown", c.stored);
        CBasicProfiledata d;
        d.LoadProfile(path_);
        EXPECT_EQ(d.GetDeviceHolds(), c.holds);
        // Only Profile means the keys are known; both other marks report them unknown.
        EXPECT_EQ(d.GetKeysUnknown(), c.holds != Holds::Profile);
    }
    // What a key write does to each mark: keys unknown, then known again.
    const struct {
        Holds before, unknown, known;
    } writes[] = {
        {Holds::Profile, Holds::AllButKeys, Holds::Profile},
        {Holds::AllButKeys, Holds::AllButKeys, Holds::Profile},
        {Holds::Unknown, Holds::Unknown, Holds::Unknown},
    };
    for (const auto& w : writes) {
        // The object is never loaded, so these writes act only on its in-memory document.
        CBasicProfiledata d;
        d.SetDeviceHolds(w.before);
        d.SetKeysUnknown(true);
        EXPECT_EQ(d.GetDeviceHolds(), w.unknown);
        d.SetKeysUnknown(false);
        EXPECT_EQ(d.GetDeviceHolds(), w.known);
    }
}

TEST_F(RecordRoundTrip, DpiStages) {
    // Fields at their limits: 65535 for the DPI values and 255 for colours.
    const std::vector<DpiStage> stages = {
        DpiStage{0, 0, 0, 0, 0, 0, 0},
        DpiStage{1, 1, 65535, 65535, 255, 255, 255},
        DpiStage{1, 0, 800, 1600, 255, 0, 128},
    };
    auto back = Through<CMouseProfiledata>(
        [&](auto& d) {
            d.SetDPIStages(stages);
            // Setting the active stage in the same write checks that it does not disturb the
            // stages.
            d.SetStageActive(2);
        },
        [](auto& d) { return d.GetDPIStages(); });
    EXPECT_EQ(back, stages);

    StoreRaw("DPIStages",
             R"({"StageActive":1,"StageDPIs":[{"StageDPIX":70000,"StageColorR":300}]})");
    CMouseProfiledata d;
    d.LoadProfile(path_);
    auto read = d.GetDPIStages();
    ASSERT_EQ(read.size(), 1u);
    // Values over the field size wrap: 70000 - 65536 = 4464 and 300 - 256 = 44.
    EXPECT_EQ(read[0].StageDPIX, 4464);
    EXPECT_EQ(read[0].StageColorR, 44);
    EXPECT_EQ(d.GetStageActive(), 1);
}

TEST_F(RecordRoundTrip, LedColors) {
    const std::vector<LedColor> colors = {
        {0, 0, 0, 0}, {255, 255, 255, 255}, {1, 2, 3, 4}, {255, 0, 128, 64}};
    // First group, a middle one and the last valid one; the index is stored too so the reader
    // finds the group.
    for (int group : {0, 5, CKeyboardProfiledata::kMaxCustomLightGroups - 1}) {
        SCOPED_TRACE(group);
        auto back = Through<CKeyboardProfiledata>(
            [&](auto& d) {
                d.SetLightColorInfo(colors, group);
                d.SetCustomLightModeGroupIndex(group);
            },
            [](auto& d) { return d.GetLightColorInfo(d.GetCustomLightModeGroupIndex(), 4); });
        EXPECT_EQ(back, colors);
    }
}

TEST_F(RecordRoundTrip, HeadsetSystemSet) {
    const HeadsetSystemSet values[] = {
        HeadsetSystemSet{},
        HeadsetSystemSet{1, 7, 13, 19, 1, 100, 1, 100},
        HeadsetSystemSet{-1, 2147483647, -2147483647 - 1, 256, -300, 70000, 2, 3},
    };
    for (const HeadsetSystemSet& s : values) {
        EXPECT_EQ(Through<CHs6533Profiledata>([&](auto& d) { d.SetSystemSetStages(s); },
                                              [](auto& d) { return d.GetSystemSetStages(); }),
                  s);
    }
}

TEST_F(RecordRoundTrip, KeyboardSettings) {
    const KeyboardSystemSettings systems[] = {
        KeyboardSystemSettings{}, KeyboardSystemSettings{65535, 65535, 65535, 65535, 65535, 65535},
        KeyboardSystemSettings{1, 2, 0, 3, 1, 0}};
    for (const auto& s : systems) {
        EXPECT_EQ(Through<CKeyboardProfiledata>([&](auto& d) { d.SetSystemStages(s); },
                                                [](auto& d) { return d.GetSystemStages(); }),
                  s);
    }
    const DualFunctionSettings duals[] = {DualFunctionSettings{},
                                          DualFunctionSettings{65535, 65535, 65535, 65535},
                                          DualFunctionSettings{1, 0, 2, 300}};
    for (const auto& s : duals) {
        EXPECT_EQ(Through<CKeyboardProfiledata>([&](auto& d) { d.SetDualFunction(s); },
                                                [](auto& d) { return d.GetDualFunction(); }),
                  s);
    }
}

TEST_F(RecordRoundTrip, MouseSettings) {
    const MouseSystemSettings values[] = {
        MouseSystemSettings{}, MouseSystemSettings{65535, 65535, 65535, 65535, 65535, 65535},
        MouseSystemSettings{500, 10, 1, 0, 3, 4}};
    for (const auto& s : values) {
        EXPECT_EQ(Through<CMouseProfiledata>([&](auto& d) { d.SetSystemStages(s); },
                                             [](auto& d) { return d.GetSystemStages(); }),
                  s);
    }
}

TEST(RecordWords, PackedFormsMatchTheFieldOrder) {
    KeyboardSystemSettings k{1, 2, 3, 4, 5, 6};
    DWORD w[3];
    k.ToWords(w);
    // The first field goes in the low half of word 0, the second in its high half, and so on for
    // each pair.
    EXPECT_EQ(w[0], 0x00020001u);
    EXPECT_EQ(w[1], 0x00040003u);
    EXPECT_EQ(w[2], 0x00060005u);
    EXPECT_EQ(KeyboardSystemSettings::FromWords(w), k);

    MouseSystemSettings m{0xFFFF, 1, 2, 3, 4, 5};
    m.ToWords(w);
    EXPECT_EQ(w[0], 0x0001FFFFu);
    EXPECT_EQ(w[2], 0x00050004u);
    EXPECT_EQ(MouseSystemSettings::FromWords(w), m);

    DualFunctionSettings d{1, 2, 3, 0xFFFF};
    // The first field takes the lowest 16 bits, so the fourth, 0xFFFF, ends up in the top 16.
    EXPECT_EQ(d.ToQword(), 0xFFFF000300020001ull);
    EXPECT_EQ(DualFunctionSettings::FromQword(d.ToQword()), d);
    DWORD w0 = 0, w1 = 0;
    d.ToWords(w0, w1);
    EXPECT_EQ(w0, 0x00020001u);
    // The split keeps the same order: w0 holds fields one and two, w1 fields three and four.
    EXPECT_EQ(w1, 0xFFFF0003u);
    EXPECT_EQ(DualFunctionSettings::FromWords(w0, w1), d);

    // Unpacking and packing three bytes is lossless: 0x71 * 65536 + 3 * 256 + 5 = 0x710305.
    EXPECT_EQ(KeyAssignment::Unpack(0x71 * 65536 + 3 * 256 + 5).Pack(), 0x710305);
    // Only the low 24 bits survive, so -1 packs back as 0xFFFFFF.
    EXPECT_EQ(KeyAssignment::Unpack(-1).Pack(), 0xFFFFFF);
}

// A profile as the family's programs store it: styled text with " : ", numbers as integers,
// "Delay" in both forms in a macro file.
TEST(FamilyFiles, ProfileAndMacroFilesOfTheFamilyReadBack) {
    testenv::TempXdg env;
    fs::path file = env.Root() / "data" / "family.Json";
    // Written with spaced " : " separators, indentation and trailing blank lines, which the reader
    // must accept.
    std::ofstream(file)
        << "{\n   \"Device\" : [\n      {\n"
           "         \"CorrectInfo\" : [\n"
           "            {\n               \"CorrectMinSq\" : 2,\n"
           "               \"CorrectName\" : \"\xE8\xA7\x92\xE5\xBA\xA6\",\n"
           "               \"CorrectPixThresh\" : 5,\n"
           "               \"CorrectSelect\" : 1\n            }\n         ],\n"
           "         \"DPIStages\" : {\n            \"StageActive\" : 2,\n"
           "            \"StageDPIs\" : [\n               {\n"
           "                  \"StageActive\" : 1,\n"
           "                  \"StageColorB\" : 0,\n"
           "                  \"StageColorG\" : 0,\n"
           "                  \"StageColorR\" : 255,\n"
           "                  \"StageDPIX\" : 31,\n"
           "                  \"StageDPIY\" : 31,\n"
           "                  \"StageXY\" : 0\n               }\n            ]\n"
           "         },\n"
           "         \"ReportStages\" : {\n            \"StageActive\" : 3\n         },\n"
           "         \"SystemStages\" : {\n"
           "            \"DoubleClickTime\" : 500,\n"
           "            \"MouseSpeed\" : 10,\n"
           "            \"PointerPrecision\" : 1,\n"
           "            \"ScorllPage\" : 0,\n"
           "            \"WheelScorlllinse\" : 3\n         }\n"
           "      }\n   ],\n   \"profileUUID\" : \"2016_09_05_14_03_07_042\",\n"
           "   \"profilename\" : \"Spiel\"\n}\n\n";
    CMouseProfiledata mouse;
    mouse.LoadProfile(core::FromPath(file));
    auto stages = mouse.GetDPIStages();
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0], (DpiStage{1, 0, 31, 31, 255, 0, 0}));
    EXPECT_EQ(mouse.GetStageActive(), 2);
    // The report rate 3 comes from "ReportStages" while WheelScorlllinse supplies the other 3.
    EXPECT_EQ(mouse.GetSystemStages(), (MouseSystemSettings{500, 10, 1, 0, 3, 3}));
    auto correct = mouse.GetCorrectInfo();
    ASSERT_EQ(correct.size(), 1u);
    EXPECT_EQ(correct[0], (CorrectInfoEntry{5, 2, 1, CDuiString(L"角度")}));

    fs::path mac = env.Root() / "data" / "m.mac";
    // The first event's "Delay" is a string, the second's a number; both must read as integers.
    std::ofstream(mac) << "{\n   \"Events\" : [\n"
                          "      {\n         \"Action\" : \"down\",\n         \"Button\" : 4,\n"
                          "         \"Delay\" : \"250\",\n         \"Type\" : 1\n      },\n"
                          "      {\n         \"Action\" : \"up\",\n         \"Button\" : 4,\n"
                          "         \"Delay\" : 10,\n         \"Type\" : 1\n      }\n   ]\n}\n\n";
    Json::Value events = CJsonFileUtil::ReadJsonFile(core::FromPath(mac))["Events"];
    ASSERT_EQ(events.size(), 2u);
    MacroEvent a{}, b{};
    MacroEventFromJson(events[0u], a);
    MacroEventFromJson(events[1u], b);
    // The two events differ in Action, and their third fields differ by 0x80: 0x81 for down, 0x01
    // for up.
    EXPECT_EQ(a, (MacroEvent{250, 0, 0x81, 4}));
    EXPECT_EQ(b, (MacroEvent{10, 0, 0x01, 4}));
}

}  // namespace
