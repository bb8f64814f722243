// What the headset's filters are, as text the server's filter-chain module reads: the ten-band
// equaliser (peaking biquads an octave apart, 31 Hz to 16 kHz) and the voice changer (a pitch
// shifter plugin), their node names, their live parameters, and where the pitch plugin is
// installed. Pure functions: nothing here talks to the server.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/audio/AudioEffects.h"

namespace audio::pw {

using Gains = std::array<int, kEqualiserBands>;

// Centre frequencies of the bands in Hz, and their width (Q of one octave).
inline constexpr std::array<double, kEqualiserBands> kBandCentres = {
    31.0, 62.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0};
inline constexpr double kBandQ = 1.4142135623730951;

// Node names: the sink programs play into and the stream that feeds the headset; the source
// programs record from and the stream that takes the microphone. Each process names its filters
// apart (two users' sessions may share one server), so a program never takes another's filter,
// or the default output that filter replaced, for its own.
struct FilterNames {
    std::string eqSink;
    std::string eqOutput;
    std::string voiceSource;
    std::string voiceInput;
};
// Every name of an equaliser sink starts so, whichever process made it.
inline constexpr std::string_view kEqSinkPrefix = "korvane_headset_eq";
// The names that the process with this id gives its filters.
FilterNames FilterNamesFor(std::string_view processId);
// This process's names: its id is its process id and start time (both in hexadecimal), apart
// from any other process's on this machine, also one in another process-id namespace.
const FilterNames& OwnFilterNames();
// Whether a node name is an equaliser sink of this or another process.
bool IsEqSinkName(std::string_view name);
// Property every node of ours carries.
inline constexpr const char* kFilterKey = "korvane.filter";

// The pitch plugin (Debian's rubberband-ladspa) and its mono shifter.
inline constexpr const char* kPitchPluginFile = "ladspa-rubberband.so";
inline constexpr const char* kPitchPluginLabel = "rubberband-pitchshifter-mono";

// A voice as the pitch shifter's controls.
struct VoiceSetting {
    int semitones = 0;
    int octaves = 0;
    int crispness = 3;
    bool formant = true;
};
// Voices 0-3: deep, high, child, robot.
VoiceSetting VoiceOf(int voice);

// The control names and values of the live parameters ("band3:Gain", 4.0 ...).
std::vector<std::pair<std::string, float>> EqualiserParams(const Gains& gains);
std::vector<std::pair<std::string, float>> VoiceParams(int voice);

// The filter-chain module's arguments. The descriptions users see ("Headset equaliser", "Headset
// voice changer") are the same for every process.
std::string EqualiserArgs(const Gains& gains, const FilterNames& names = OwnFilterNames());
std::string VoiceArgs(const std::string& pluginPath, int voice,
                      const FilterNames& names = OwnFilterNames());

// The pitch plugin's file: the first folder of LADSPA_PATH (when set), or of the usual LADSPA
// folders, that holds it. nullopt when it is not installed.
std::optional<std::string> FindPitchPlugin();

// A string as a quoted value of the server's JSON dialect.
std::string Quote(std::string_view text);
// The "name" of a default-node value ({"name": "alsa_output..."}); nullopt when it has none.
std::optional<std::string> NameOf(const std::string& json);
// {"name": "<name>"}
std::string NameValue(const std::string& name);

// A USB id as node and device properties give it ("0x0c76" or "0c76"); nullopt when it is not one.
std::optional<std::uint16_t> UsbId(const std::string& text);

}  // namespace audio::pw
