// The filters' descriptions without a server: the equaliser's ten bands an octave apart with
// their gains, the voices as pitch settings, each process's own node names, the default output's
// names read from the server's JSON, USB ids in both spellings, and the pitch plugin found only
// where LADSPA_PATH says.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/pipewire/FilterChain.h"

namespace {

using namespace audio::pw;

// Gains are given in band order. The test checks that ten peaking bands band1 to band10 are named,
// that the lowest and highest centres are written with six decimals, and that the fourth gain, -3,
// appears.
TEST(FilterChain, TheEqualiserHasTenPeakingBandsAnOctaveApartWithTheirGains) {
    const std::string args = EqualiserArgs({7, 11, 2, -3, -1, 4, 9, 12, 9, 5});
    for (int b = 1; b <= 10; ++b) {
        EXPECT_NE(args.find("name = band" + std::to_string(b) + " label = bq_peaking"),
                  std::string::npos)
            << b;
    }
    EXPECT_NE(args.find("\"Freq\" = 31.000000"), std::string::npos);
    EXPECT_NE(args.find("\"Freq\" = 16000.000000"), std::string::npos);
    EXPECT_NE(args.find("\"Gain\" = -3.000000"), std::string::npos);
    // The bands form one chain in order. This checks the last link, band9's output into band10's
    // input.
    EXPECT_NE(args.find("{ output = \"band9:Out\" input = \"band10:In\" }"), std::string::npos);
    EXPECT_NE(args.find("node.autoconnect = false"), std::string::npos)
        << "the filter's output is linked to the headset by the library, not the session manager";
    // Each centre must be within 0.02 of twice the one below, about 1% either way. Rounded centres
    // still pass.
    for (std::size_t b = 1; b < kBandCentres.size(); ++b) {
        EXPECT_NEAR(kBandCentres[b] / kBandCentres[b - 1], 2.0, 0.02);
    }
    // EqualiserParams turns gain index i into the key "band(i+1):Gain". Index 3 becomes band4 with
    // 5, and index 9 becomes band10 with -20.
    const auto params = EqualiserParams({0, 0, 0, 5, 0, 0, 0, 0, 0, -20});
    ASSERT_EQ(params.size(), 10u);
    EXPECT_EQ(params[3], (std::pair<std::string, float>{"band4:Gain", 5.0f}));
    EXPECT_EQ(params[9], (std::pair<std::string, float>{"band10:Gain", -20.0f}));
}

// Each unordered pair of voices is compared once because b starts after a. Four voices would give
// six comparisons.
TEST(FilterChain, EachVoiceIsItsOwnPitch) {
    for (int a = 0; a < audio::kVoiceCount; ++a) {
        for (int b = a + 1; b < audio::kVoiceCount; ++b) {
            EXPECT_NE(VoiceParams(a), VoiceParams(b)) << a << " " << b;
        }
    }
    // The plugin path holds a space and double quotes. The expected text shows each quote escaped
    // with a backslash inside the quoted plugin field.
    const std::string args = VoiceArgs("/opt/my \"ladspa\"/ladspa-rubberband.so", 1);
    EXPECT_NE(args.find("plugin = \"/opt/my \\\"ladspa\\\"/ladspa-rubberband.so\""),
              std::string::npos)
        << args;
    // Voice 1 is expected to carry a shift of 5 semitones.
    EXPECT_NE(args.find("\"Semitones\" = 5.000000"), std::string::npos);
    EXPECT_NE(args.find("media.class = Audio/Source"), std::string::npos);
}

// The two process tags differ in one character. That still has to yield eight distinct node names.
TEST(FilterChain, EachProcessNamesItsFiltersApartUnderTheSameDescriptions) {
    const FilterNames a = FilterNamesFor("1f2_9a");
    const FilterNames b = FilterNamesFor("1f3_9a");
    const std::vector<std::string> all = {a.eqSink, a.eqOutput, a.voiceSource, a.voiceInput,
                                          b.eqSink, b.eqOutput, b.voiceSource, b.voiceInput};
    // The set drops duplicates, so equal sizes mean no two of the eight names match.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    EXPECT_TRUE(IsEqSinkName(a.eqSink));
    EXPECT_TRUE(IsEqSinkName(b.eqSink));
    // Only equaliser sink names are recognised. The filter's other nodes and an ALSA headset sink
    // are not.
    for (const std::string& other :
         {a.eqOutput, a.voiceSource, a.voiceInput, std::string("alsa_output.usb-headset")}) {
        EXPECT_FALSE(IsEqSinkName(other)) << other;
    }
    // The address comparison shows OwnFilterNames hands back the same object on every call.
    EXPECT_EQ(&OwnFilterNames(), &OwnFilterNames());
    EXPECT_TRUE(IsEqSinkName(OwnFilterNames().eqSink));
    // What users see is the same whichever process runs the filter; the node names are its own.
    const std::string eq = EqualiserArgs({}, a);
    EXPECT_NE(eq.find("node.description = \"Headset equaliser\""), std::string::npos);
    EXPECT_NE(eq.find("node.name = " + Quote(a.eqSink)), std::string::npos);
    EXPECT_NE(eq.find("node.name = " + Quote(a.eqOutput)), std::string::npos);
    const std::string voice = VoiceArgs("/x/ladspa-rubberband.so", 0, b);
    EXPECT_NE(voice.find("node.description = \"Headset voice changer\""), std::string::npos);
    EXPECT_NE(voice.find("node.name = " + Quote(b.voiceSource)), std::string::npos);
    EXPECT_NE(voice.find("node.name = " + Quote(b.voiceInput)), std::string::npos);
}

TEST(FilterChain, NamesAndIdsAreReadAsTheServerWritesThem) {
    const struct {
        const char* json;
        std::optional<std::string> name;
    } names[] = {
        {"{ \"name\": \"alsa_output.usb-0c76_1630\" }", "alsa_output.usb-0c76_1630"},
        {"{\"other\":{\"name\":\"x\"},\"name\":\"y\"}", "y"},
        {"{ \"name\": \"a \\\"b\\\"\" }", "a \"b\""},
        {"{}", std::nullopt},
        {"null", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& n : names) {
        // Only the top-level "name" counts, so the nested "x" is skipped and "y" is read. Escaped
        // quotes are decoded, and empty text, {} and null give no name.
        EXPECT_EQ(NameOf(n.json), n.name) << n.json;
    }
    // NameValue's output read back by NameOf gives the original name, quotes included.
    EXPECT_EQ(NameOf(NameValue("odd \"name\"")), "odd \"name\"");
    EXPECT_EQ(UsbId("0x0c76"), 0x0c76);
    // Digits without "0x" are still read as hex, so "1630" becomes 0x1630 (5680), not 1630.
    EXPECT_EQ(UsbId("1630"), 0x1630);
    EXPECT_EQ(UsbId(""), std::nullopt);
    // Values above 0xffff are refused, and so is any non-hex character.
    EXPECT_EQ(UsbId("0x10000"), std::nullopt);
    EXPECT_EQ(UsbId("12g"), std::nullopt);
}

TEST(FilterChain, ThePitchPluginIsLookedForWhereLadspaPathSays) {
    // The process id in the directory name keeps test processes running at once apart.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korvane-ladspa-" + std::to_string(getpid()));
    // Only "b" exists, so the search has to pass over the missing "a" entry in LADSPA_PATH.
    std::filesystem::create_directories(dir / "b");
    setenv("LADSPA_PATH", (dir / "a").string().append(":").append((dir / "b").string()).c_str(), 1);
    EXPECT_EQ(FindPitchPlugin(), std::nullopt);
    // Only the file's presence matters. Its content is a single placeholder byte.
    std::ofstream(dir / "b" / kPitchPluginFile) << "x";
    EXPECT_EQ(FindPitchPlugin(), (dir / "b" / kPitchPluginFile).string());
    // Unsetting the variable lets later tests search the default places.
    unsetenv("LADSPA_PATH");
    std::filesystem::remove_all(dir);
}

}  // namespace
