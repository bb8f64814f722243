/*
 * Converts the data the main window exchanges, without touching devices: the music-light style
 * between a "Device" JSON value and AudioStyleInfo, colour edit text to a channel byte, ARGB
 * words, running band levels from sample blocks, and fixed-size little-endian int32 blocks.
 * Reading and writing the style share the key builders here, so what AudioStyleToJson writes,
 * AudioStyleFromDevice reads back.
 */
#include "mainwnd/LightSyncData.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <limits>

#include "link/JsonFileUtil.h"
#include "tables/DeviceTables.h"

namespace mainwnd {

namespace {

// Name keys indexed by group 0 to 3, shared by reading and writing.
const char* const kNameKeys[AudioStyleInfo::kGroups] = {"nStyleName1", "nStyleName2", "nStyleName3",
                                                        "nStyleName4"};
const char* const kChannels = "RGB";

// Joins the channel letter and the group number: group 2, channel 1 gives "nStyleG2".
std::string LevelKey(int group, int channel) {
    return std::string("nStyle") + kChannels[channel] + std::to_string(group);
}

// Keeps only the low byte of an integer, so 300 reads as 44; a missing key or a value that is not
// an integer gives 0.
BYTE ByteOf(const Json::Value& v) {
    if (v.isInt64()) {
        return static_cast<BYTE>(v.asInt64() & 0xFF);
    }
    if (v.isUInt64()) {
        return static_cast<BYTE>(v.asUInt64() & 0xFF);
    }
    return 0;
}

// Writes v as the index-th little-endian int32: 258 at index 1 puts 2, 1, 0, 0 into bytes 4 to 7.
// The caller must keep index*4+3 inside out.
void PutInt(std::vector<std::uint8_t>& out, std::size_t index, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
        out[index * 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
    }
}

}  // namespace

AudioStyleInfo AudioStyleFromDevice(const Json::Value& device) {
    AudioStyleInfo s;
    if (!device.isObject() || !device.isMember("AudioLightInfo") ||
        !device["AudioLightInfo"].isObject()) {
        return s;
    }
    const Json::Value& info = device["AudioLightInfo"];
    // A group beyond the four (the file is the user's to edit) would pick no colour at all.
    const Json::Value& group = info["nAudioStyle"];
    s.nAudioStyle = group.isInt() && group.asInt() >= 0 && group.asInt() < AudioStyleInfo::kGroups
                        ? static_cast<BYTE>(group.asInt())
                        : 0;
    for (int g = 0; g < AudioStyleInfo::kGroups; ++g) {
        const Json::Value& name = info[kNameKeys[g]];
        s.Name(g) = name.isString() ? JsonToDuiString(name.asString()) : CDuiString();
        for (int c = 0; c < 3; ++c) {
            s.Level(g, c) = ByteOf(info[LevelKey(g, c)]);
        }
    }
    return s;
}

Json::Value AudioStyleToJson(const AudioStyleInfo& style) {
    Json::Value info(Json::objectValue);
    info["nAudioStyle"] = static_cast<int>(style.nAudioStyle);
    for (int g = 0; g < AudioStyleInfo::kGroups; ++g) {
        info[kNameKeys[g]] = JsonFromWide(style.Name(g));
        for (int c = 0; c < 3; ++c) {
            info[LevelKey(g, c)] = static_cast<int>(style.Level(g, c));
        }
    }
    return info;
}

void PutAudioStyle(Json::Value& device, const AudioStyleInfo& style) {
    if (!device.isObject()) {
        device = Json::Value(Json::objectValue);
    }
    device["AudioLightInfo"] = AudioStyleToJson(style);
}

BYTE ParseColourEdit(const CDuiString& text, bool* corrected) {
    const std::wstring s = text.str();
    long long v = 0;
    bool digits = false;
    bool negative = false;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) {
        negative = s[i] == L'-';
        ++i;
    }
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
        digits = true;
        // Capping at 1000 keeps a long run of digits from overflowing; anything above 255 is
        // clamped later anyway.
        v = std::min<long long>(v * 10 + (s[i] - L'0'), 1000);
    }
    // Text with trailing non-digits still yields its leading number: "12a" gives 12 with whole
    // false, so it is corrected.
    const bool whole = digits && i == s.size();
    if (!digits) {
        v = 0;
    } else if (negative) {
        v = 0;
    }
    // "300" becomes 255 and is corrected because "255" differs from the text; "007" gives 7 and is
    // corrected too.
    v = std::clamp<long long>(v, 0, 255);
    if (corrected != nullptr) {
        // The edit shows the value unless its text already says exactly that.
        *corrected = !whole || negative || std::to_wstring(v) != s;
    }
    return static_cast<BYTE>(v);
}

Rgb8 FromArgb(DWORD argb) {
    return {static_cast<BYTE>((argb >> 16) & 0xFF), static_cast<BYTE>((argb >> 8) & 0xFF),
            static_cast<BYTE>(argb & 0xFF)};
}

DWORD OpaqueArgb(BYTE r, BYTE g, BYTE b) {
    return 0xFF000000u | (static_cast<DWORD>(r) << 16) | (static_cast<DWORD>(g) << 8) | b;
}

bool AudioSpectrum::Add(const std::array<int, kSamples>& samples) {
    ++m_calls;
    std::array<std::int64_t, kSamples> d{};
    for (int i = 0; i < kSamples; ++i) {
        // Absolute differences against the previous block; the first call compares with zeros.
        const std::int64_t diff = static_cast<std::int64_t>(samples[static_cast<std::size_t>(i)]) -
                                  m_previous[static_cast<std::size_t>(i)];
        d[static_cast<std::size_t>(i)] = diff < 0 ? -diff : diff;
    }
    m_previous = samples;
    constexpr std::int64_t kMax = std::numeric_limits<int>::max();
    for (int b = 0; b < kBands; ++b) {
        const auto at = static_cast<std::size_t>(5 * b);
        // Band b adds the differences of samples 5b to 5b+3 to its old level and divides by 4: old
        // level 8 with differences 1, 2, 3, 4 gives (8+10)/4 = 4.
        const std::int64_t sum = static_cast<std::int64_t>(static_cast<std::uint32_t>(
                                     m_bands[static_cast<std::size_t>(b)])) +
                                 d[at] + d[at + 1] + d[at + 2] + d[at + 3];
        m_bands[static_cast<std::size_t>(b)] = static_cast<int>(std::min(sum / 4, kMax));
    }
    // The counter restarts on each due call, so true comes on calls 3, 6, 9 and so on.
    if (m_calls >= 3) {
        m_calls = 0;
        return true;
    }
    return false;
}

std::array<int, AudioSpectrum::kSamples> AudioSpectrum::Levels() const {
    std::array<int, kSamples> out{};
    std::copy(m_bands.begin(), m_bands.end(), out.begin());
    return out;
}

std::vector<std::uint8_t> ModelListBlock() {
    std::vector<std::uint8_t> out(1024, 0);
    const std::int32_t version[4] = {2, 3, 0, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        PutInt(out, i, version[i]);
    }
    // Rows are capped at 83, so the 5 leading ints plus 3 per row (254 ints) fit in the 256-int
    // block.
    const int n = std::min(g_DeviceModelTableCount, (256 - 5) / 3);
    PutInt(out, 4, n);
    for (int i = 0; i < n; ++i) {
        const DeviceModelRecord& m = g_DeviceModelTable[i];
        const auto base = static_cast<std::size_t>(5 + 3 * i);
        PutInt(out, base, m.VendorId);
        PutInt(out, base + 1, m.ProductId);
        PutInt(out, base + 2, m.Kind);
    }
    return out;
}

std::vector<std::uint8_t> AudioColourBlock(const AudioStyleInfo& style) {
    std::vector<std::uint8_t> out(40, 0);
    // A group out of range falls back to group 0, as when reading the style.
    const int g = style.nAudioStyle < AudioStyleInfo::kGroups ? style.nAudioStyle : 0;
    const BYTE green = style.Level(g, 1);
    PutInt(out, 0, style.Level(g, 0));
    PutInt(out, 1, green == 0 ? 1 : green);
    PutInt(out, 2, style.Level(g, 2));
    return out;
}

}  // namespace mainwnd
