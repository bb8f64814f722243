// The data the lighting actions and the other programs exchange with the main window, as pure
// functions: the music-light style in "AudioFile.json", the colour edits' reading, ARGB words,
// the sound bands made of sample blocks, and the blocks sent to the production tool and to the
// audio companion. Nothing here touches a device, a window or a socket.
#pragma once

#include <json/json.h>

#include <array>
#include <cstdint>
#include <vector>

#include "pages/MusicWnd.h"
#include "platform/core/Types.h"

namespace mainwnd {

using pages::AudioStyleInfo;

// ---- the music-light style ----
// The style of a "Device" value: its "AudioLightInfo" member (integers cut to a byte, a
// selected group above 3 read as 0); a new record when the value or the member is not an object.
AudioStyleInfo AudioStyleFromDevice(const Json::Value& device);
// The 17 keys of the style, as "AudioLightInfo" holds them.
Json::Value AudioStyleToJson(const AudioStyleInfo& style);
// Sets "AudioLightInfo" of the "Device" value (made an object when it is not); its other
// members stay.
void PutAudioStyle(Json::Value& device, const AudioStyleInfo& style);

// ---- the lighting page's values ----
// A colour edit's text as a channel value: decimal, clamped to 0-255; anything that is not a
// number (empty, letters) gives 0. corrected is true when the edit must show the value instead
// of its text.
BYTE ParseColourEdit(const CDuiString& text, bool* corrected);
struct Rgb8 {
    BYTE r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};
// Red bits 16-23, green 8-15, blue 0-7.
Rgb8 FromArgb(DWORD argb);
DWORD OpaqueArgb(BYTE r, BYTE g, BYTE b);

// ---- sound bands ----
// 25 band levels from blocks of 500 samples: each band keeps a quarter of its previous level
// plus a quarter of the sum of the first four of its five differences to the previous block,
// in 64 bits, saturated to the int range. Every third block the bands are due to the keyboard.
class AudioSpectrum {
public:
    static constexpr int kSamples = 500;
    static constexpr int kBands = 25;
    // Takes a block; true when the bands are due (every third call).
    bool Add(const std::array<int, kSamples>& samples);
    const std::array<int, kBands>& Bands() const { return m_bands; }
    // The 500 values handed to the keyboard: the bands, then zeros.
    std::array<int, kSamples> Levels() const;

private:
    std::array<int, kSamples> m_previous{};
    std::array<int, kBands> m_bands{};
    int m_calls = 0;
};

// ---- blocks for other programs ----
// The block kinds (dwData) exchanged with other programs.
inline constexpr int kCopyAudioSamples = 1;
inline constexpr int kCopyExternalColour = 2;
inline constexpr int kCopyModelList = 5;
inline constexpr int kCopyAudioColour = 10;
// The model list for the production tool: 256 little-endian int32 (version 2, 3, 0, 2, the
// row count, then vendor id, product id and kind of every model row, zeros after).
std::vector<std::uint8_t> ModelListBlock();
// The selected group's colour for the audio companion: 40 bytes, red, green, blue as
// little-endian int32 on the 0-9 scale (a green of 0 sent as 1), the rest zero.
std::vector<std::uint8_t> AudioColourBlock(const AudioStyleInfo& style);

}  // namespace mainwnd
