// The music-light style in the user's "AudioFile.json" (kept members, a missing file or member,
// a group beyond the four, the reset with and without a default file) and the sound bands made
// of sample blocks (decay, hand-on every third block, extreme samples).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "link/JsonFileUtil.h"
#include "mainwnd/LightSyncData.h"
#include "platform/core/Paths.h"
#include "tests/mainwnd/MainWndFixture.h"

namespace {

using namespace mainwndtest;
using mainwnd::AudioSpectrum;

// Reads through the program's own JSON reader, so the tests see each file as the window does; the
// read state is discarded and only the parsed value is compared.
Json::Value ReadFile(const std::filesystem::path& p) {
    CJsonFileUtil::ReadState state{};
    return CJsonFileUtil::ReadJsonFileAt(p, state);
}

// Binary mode writes the text byte for byte, and the temporary stream closes and flushes before
// the next statement reads the file.
void WriteText(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

class AudioStyleTest : public MainWndTest {
protected:
    std::filesystem::path UserFile() { return core::UserDataDir() / "AudioFile.json"; }
};

// The file is written before Open so the window starts from it; members outside AudioLightInfo
// ("Version", "Device.Extra") must survive the save, and a non-ASCII name must round-trip.
TEST_F(AudioStyleTest, SavingChangesOnlyTheStyleAndKeepsEveryOtherMember) {
    WriteText(UserFile(), R"({"Version": 7, "Device": {"Extra": [1, 2],
        "AudioLightInfo": {"nAudioStyle": 1, "nStyleName1": "Rain", "nStyleR1": 4,
                           "nStyleG1": 5, "nStyleB1": 6, "Unknown": true}}})");
    Open();
    mainwnd::AudioStyleInfo style = wnd_->ReadAudioLightInfo();
    EXPECT_EQ(style.nAudioStyle, 1);
    EXPECT_EQ(style.nStyleName1, CDuiString(L"Rain"));
    EXPECT_EQ((std::array<int, 3>{style.nStyleR1, style.nStyleG1, style.nStyleB1}),
              (std::array<int, 3>{4, 5, 6}));
    style.nStyleName2 = L"Éclair";
    style.nStyleB3 = 9;
    wnd_->SetAudioLightInfo(style);
    ASSERT_TRUE(wnd_->SaveAudioLightFile());
    const Json::Value root = ReadFile(UserFile());
    EXPECT_EQ(root["Version"].asInt(), 7);
    EXPECT_EQ(root["Device"]["Extra"].size(), 2u);
    const Json::Value& info = root["Device"]["AudioLightInfo"];
    EXPECT_EQ(info.size(), 17u);  // the record's keys
    EXPECT_EQ(info["nStyleName2"].asString(), "Éclair");
    EXPECT_EQ(info["nStyleB3"].asInt(), 9);
    EXPECT_EQ(info["nAudioStyle"].asInt(), 1);
}

// Each case goes straight to AudioStyleFromDevice: a missing or non-object AudioLightInfo gives
// the new style, a group past the four (7, 259) falls back to group 0, a string colour reads as 0
// while the valid group 3 is kept, and 261 comes back as 5, that is 261 - 256.
TEST_F(AudioStyleTest, AMissingMemberReadsAsANewStyleAndAGroupBeyondFourAsTheFirst) {
    struct Case {
        const char* text;
        int group;
        int red0;
    };
    const Case cases[] = {
        {R"({"Device": {"Other": 1}})", 0, 0},
        {R"({"Device": {"AudioLightInfo": "not an object"}})", 0, 0},
        {R"({"Device": {"AudioLightInfo": {"nAudioStyle": 7, "nStyleR0": 3}}})", 0, 3},
        {R"({"Device": {"AudioLightInfo": {"nAudioStyle": 259, "nStyleR0": 261}}})", 0, 5},
        {R"({"Device": {"AudioLightInfo": {"nAudioStyle": 3, "nStyleR0": "x"}}})", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The lambda writes the case's text and returns the path, so every case passes through the
        // same file reader before its Device member is taken.
        Json::Value device = ReadFile([&] {
            WriteText(UserFile(), c.text);
            return UserFile();
        }())["Device"];
        const mainwnd::AudioStyleInfo s = mainwnd::AudioStyleFromDevice(device);
        EXPECT_EQ(s.nAudioStyle, c.group);
        EXPECT_EQ(s.nStyleR0, c.red0);
        EXPECT_TRUE(s.nStyleName1.IsEmpty());
    }
}

TEST_F(AudioStyleTest, AFileMissingWhenSavedIsCreatedHoldingTheDeviceOnly) {
    Open();
    // Removing the file after Open means the save itself must create it, and the new file then
    // holds the Device member alone.
    std::filesystem::remove(UserFile());
    mainwnd::AudioStyleInfo style;
    style.nStyleG0 = 2;
    wnd_->SetAudioLightInfo(style);
    ASSERT_TRUE(wnd_->SaveAudioLightFile());
    const Json::Value root = ReadFile(UserFile());
    EXPECT_EQ(root.getMemberNames(), (std::vector<std::string>{"Device"}));
    EXPECT_EQ(root["Device"]["AudioLightInfo"]["nStyleG0"].asInt(), 2);
}

TEST_F(AudioStyleTest, TheResetTakesTheDefaultAndWithoutOneLeavesTheUsersStyle) {
    Open();
    mainwnd::AudioStyleInfo mine;
    mine.nStyleName1 = L"Mine";
    mine.nStyleR0 = 8;
    wnd_->SetAudioLightInfo(mine);
    ASSERT_TRUE(wnd_->SaveAudioLightFile());
    const Json::Value saved = ReadFile(UserFile());

    // No default to copy: file and style stay.
    const char* resources = std::getenv("KORVANE_RESOURCES");
    // The variable's current value is kept so it can be put back for the second half, which needs
    // the installation's default file.
    const std::string kept = resources != nullptr ? resources : "";
    const std::filesystem::path empty = xdg_.Root() / "no-resources";
    std::filesystem::create_directories(empty);
    // Pointing the resources at an empty directory leaves the reset without a default, so it must
    // fail and change neither the user file nor the window's style.
    setenv("KORVANE_RESOURCES", empty.c_str(), 1);
    EXPECT_FALSE(wnd_->LoadAudioLightFile());
    setenv("KORVANE_RESOURCES", kept.c_str(), 1);
    EXPECT_EQ(ReadFile(UserFile()), saved);
    EXPECT_EQ(wnd_->ReadAudioLightInfo(), mine);

    // The installation's default replaces both.
    ASSERT_TRUE(wnd_->LoadAudioLightFile());
    const Json::Value def = ReadFile(CMainWnd::GetDefaultDataDir() / "AudioFile.json");
    EXPECT_EQ(ReadFile(UserFile()), def);
    EXPECT_EQ(wnd_->ReadAudioLightInfo(), mainwnd::AudioStyleFromDevice(def["Device"]));
    // The default's first name is not empty, so the equality above cannot pass by comparing two
    // blank styles.
    EXPECT_FALSE(wnd_->ReadAudioLightInfo().nStyleName1.IsEmpty());
}

// Every one of the 500 samples holds the same value.
std::array<int, 500> Block(int value) {
    std::array<int, 500> b{};
    b.fill(value);
    return b;
}

// Add reports the bands due on every third call, here the third and sixth; Levels carries band 24
// at index 24 and zero from index 25 on.
TEST(AudioSpectrumTest, BandsDecayOnIdenticalBlocksAndGoOnEveryThirdCall) {
    AudioSpectrum s;
    std::vector<bool> due;
    const std::array<int, 500> block = Block(1000);
    due.push_back(s.Add(block));
    EXPECT_EQ(s.Bands()[0], 1000);  // (0 + 4 x 1000) / 4
    due.push_back(s.Add(block));
    EXPECT_EQ(s.Bands()[0], 250);  // every difference 0: a quarter
    due.push_back(s.Add(block));
    // 62 is 250 / 4 with the remainder dropped, so band 24 follows the same quartering as band 0.
    EXPECT_EQ(s.Bands()[24], 62);
    for (int i = 0; i < 3; ++i) {
        due.push_back(s.Add(block));
    }
    EXPECT_EQ(due, (std::vector<bool>{false, false, true, false, false, true}));
    const std::array<int, 500> levels = s.Levels();
    EXPECT_EQ(levels[24], s.Bands()[24]);
    EXPECT_EQ(levels[25], 0);
    EXPECT_EQ(levels[499], 0);
}

TEST(AudioSpectrumTest, ExtremeSamplesSaturateInsteadOfWrapping) {
    AudioSpectrum s;
    std::array<int, 500> low = Block(INT_MIN);
    std::array<int, 500> high = Block(INT_MAX);
    s.Add(low);
    s.Add(high);  // differences of 2^32 - 1
    // A difference too large for int clamps at INT_MAX in all 25 bands rather than wrapping to a
    // negative value.
    for (int b = 0; b < 25; ++b) {
        EXPECT_EQ(s.Bands()[static_cast<std::size_t>(b)], INT_MAX) << b;
    }
    s.Add(low);
    // Stepping back down also leaves band 0 at INT_MAX instead of overflowing.
    EXPECT_EQ(s.Bands()[0], INT_MAX);
    // Only the first four of every five samples, and none from 125 on, enter the bands.
    AudioSpectrum t;
    // 25 bands of 5 samples cover indexes 0 to 124; with only the fifth sample of each group and
    // everything from 125 on set, every band must read 0.
    std::array<int, 500> b{};
    for (int i = 0; i < 500; ++i) {
        b[static_cast<std::size_t>(i)] = (i % 5 == 4 || i >= 125) ? 1'000'000 : 0;
    }
    t.Add(b);
    EXPECT_EQ(t.Bands(), (std::array<int, 25>{}));
}

}  // namespace
