/*
 * Builds the PipeWire filter-chain descriptions for two nodes: a ten-band peaking equaliser sink
 * and a mono pitch-shifting source, together with the helpers around them. Node names carry a
 * per-process id made from the pid and the process start time, so that separate processes get
 * distinct names. The parameters come in two forms: whole argument strings (EqualiserArgs,
 * VoiceArgs) and node:control name/value lists (EqualiserParams, VoiceParams). Both forms are
 * derived from the same gains and the same VoiceOf table. Small helpers find the LADSPA pitch
 * plugin, quote strings, read and write a { "name": ... } object, and parse a hexadecimal USB id.
 */
#include "platform/audio/pipewire/FilterChain.h"

#include <spa/utils/json.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace audio::pw {

namespace {

// Ports from the start, one per channel: without them nothing could link to the filter until a
// session manager configured it, and the filter's links to the headset are made here.
constexpr const char* kPorts =
    " adapter.auto-port-config = { mode = dsp monitor = false control = false position = preserve "
    "}";

// Bands are named from 1, so band 0 is "band1"; this matches the control keys such as
// "band1:Gain".
std::string BandName(int band) {
    return "band" + std::to_string(band + 1);
}

// Always six decimals: a gain of -3 becomes "-3.000000".
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

}  // namespace

// An unknown voice gives a VoiceSetting{}.
VoiceSetting VoiceOf(int voice) {
    switch (voice) {
        case 0:  // deep voice
            return {-5, 0, 3, true};
        case 1:  // high voice
            return {5, 0, 3, true};
        case 2:  // child: higher, and the formants move with the pitch
            return {8, 0, 3, false};
        case 3:  // robot: an octave down with the transients smeared
            return {0, -1, 0, false};
        default:
            return {};
    }
}

std::vector<std::pair<std::string, float>> EqualiserParams(const Gains& gains) {
    std::vector<std::pair<std::string, float>> params;
    for (int b = 0; b < kEqualiserBands; ++b) {
        // Keys take the form node:control; for example, b = 2 gives "band3:Gain".
        params.emplace_back(BandName(b) + ":Gain", static_cast<float>(gains[b]));
    }
    return params;
}

std::vector<std::pair<std::string, float>> VoiceParams(int voice) {
    const VoiceSetting v = VoiceOf(voice);
    // The formant flag is sent as 1 or 0, the other fields as their numeric values.
    return {{"pitch:Semitones", static_cast<float>(v.semitones)},
            {"pitch:Octaves", static_cast<float>(v.octaves)},
            {"pitch:Crispness", static_cast<float>(v.crispness)},
            {"pitch:Formant Preserving", v.formant ? 1.0f : 0.0f}};
}

FilterNames FilterNamesFor(std::string_view processId) {
    const std::string id(processId);
    FilterNames names;
    // For example, the id "1a2b_3c" gives the sink name prefix_1a2b_3c and its output
    // prefix_1a2b_3c.output.
    names.eqSink = std::string(kEqSinkPrefix) + "_" + id;
    names.eqOutput = names.eqSink + ".output";
    names.voiceSource = "korvane_voice_" + id;
    names.voiceInput = names.voiceSource + ".input";
    return names;
}

namespace {

// The process's start time in clock ticks since boot (field 22 of /proc/self/stat, after the
// parenthesised command name, which may hold spaces); 0 when it cannot be read.
unsigned long long StartTime() {
    std::ifstream in("/proc/self/stat");
    std::string text;
    std::getline(in, text);
    // The last ')' closes the command name, so any ')' or space inside the name is skipped.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Fields 3 to 21, then the start time.
    for (int i = 3; i <= 21 && (fields >> field); ++i) {
    }
    // After the loop the stream stands before field 22; a short or unreadable line leaves it
    // failed, and the result is then 0.
    unsigned long long start = 0;
    fields >> start;
    return fields ? start : 0;
}

}  // namespace

const FilterNames& OwnFilterNames() {
    // Built once per process, on first use.
    static const FilterNames names = [] {
        char id[48];
        // Both values are written in hex; for example, pid 4660 with start time 255 gives
        // "1234_ff".
        std::snprintf(id, sizeof id, "%lx_%llx", static_cast<unsigned long>(getpid()), StartTime());
        return FilterNamesFor(id);
    }();
    return names;
}

bool IsEqSinkName(std::string_view name) {
    // Any name that starts with the prefix and holds no ".output" counts, including sinks
    // belonging to other processes.
    return name.substr(0, kEqSinkPrefix.size()) == kEqSinkPrefix &&
           name.find(".output") == std::string_view::npos;
}

std::string EqualiserArgs(const Gains& gains, const FilterNames& names) {
    std::string nodes;
    std::string links;
    for (int b = 0; b < kEqualiserBands; ++b) {
        nodes += "{ type = builtin name = " + BandName(b) +
                 " label = bq_peaking control = { \"Freq\" = " + Number(kBandCentres[b]) +
                 " \"Q\" = " + Number(kBandQ) + " \"Gain\" = " + Number(gains[b]) + " } } ";
        // Each band feeds the next, so band1 through band10 run in series.
        if (b > 0) {
            links +=
                "{ output = \"" + BandName(b - 1) + ":Out\" input = \"" + BandName(b) + ":In\" } ";
        }
    }
    // Two channels; the capture side is an Audio/Sink that others play into, while the playback
    // side is passive and not auto-connected, so it reaches the headset only through links made
    // explicitly.
    return std::string(
               "{ node.description = \"Headset equaliser\" media.name = \"Headset equaliser\" ") +
           "audio.channels = 2 audio.position = [ FL FR ] " + "filter.graph = { nodes = [ " +
           nodes + "] links = [ " + links + "] } " +
           "capture.props = { node.name = " + Quote(names.eqSink) + " media.class = Audio/Sink " +
           kFilterKey + " = equaliser" + kPorts + " } " +
           "playback.props = { node.name = " + Quote(names.eqOutput) +
           " node.passive = true node.autoconnect = false node.dont-reconnect = true "
           "stream.dont-remix = true " +
           kFilterKey + " = equaliser" + kPorts + " } }";
}

std::string VoiceArgs(const std::string& pluginPath, int voice, const FilterNames& names) {
    std::string controls;
    for (const auto& [name, value] : VoiceParams(voice)) {
        // The node prefix is stripped: "pitch:Semitones" becomes the control key "Semitones".
        controls += Quote(name.substr(name.find(':') + 1)) + " = " + Number(value) + " ";
    }
    return std::string(
               "{ node.description = \"Headset voice changer\" media.name = \"Headset voice "
               "changer\" ") +
           "audio.channels = 1 audio.position = [ MONO ] " +
           "filter.graph = { nodes = [ { type = ladspa name = pitch plugin = " + Quote(pluginPath) +
           " label = " + Quote(kPitchPluginLabel) + " control = { " + controls +
           "\"Wet-Dry Mix\" = 0.000000 } } ] } " +
           "capture.props = { node.name = " + Quote(names.voiceInput) +
           " node.passive = true node.autoconnect = false node.dont-reconnect = true " +
           kFilterKey + " = voice" + kPorts + " } " +
           "playback.props = { node.name = " + Quote(names.voiceSource) +
           " media.class = Audio/Source " + kFilterKey + " = voice" + kPorts + " } }";
}

std::optional<std::string> FindPitchPlugin() {
    std::vector<std::string> folders;
    // A non-empty LADSPA_PATH replaces the built-in folders entirely; empty entries are skipped,
    // so "a::b" yields "a" and "b", and a trailing colon adds nothing.
    if (const char* path = std::getenv("LADSPA_PATH"); path && *path) {
        std::string all(path);
        std::size_t start = 0;
        while (start <= all.size()) {
            std::size_t end = all.find(':', start);
            if (end == std::string::npos) {
                end = all.size();
            }
            if (end > start) {
                folders.push_back(all.substr(start, end - start));
            }
            start = end + 1;
        }
    } else {
        folders = {"/usr/lib64/ladspa", "/usr/lib/ladspa", "/usr/local/lib/ladspa",
                   "/usr/lib/x86_64-linux-gnu/ladspa", "/usr/lib/aarch64-linux-gnu/ladspa"};
    }
    for (const std::string& folder : folders) {
        std::error_code ec;
        const std::filesystem::path file = std::filesystem::path(folder) / kPitchPluginFile;
        // The first folder that holds the plugin file wins; filesystem errors are treated as not
        // found.
        if (std::filesystem::is_regular_file(file, ec)) {
            return file.string();
        }
    }
    return std::nullopt;
}

// Only double quote and backslash are escaped: a"b becomes "a\"b".
std::string Quote(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::optional<std::string> NameOf(const std::string& json) {
    struct spa_json it[2];
    // An object must be at the top level; any key other than "name" has its value skipped with
    // spa_json_next.
    spa_json_init(&it[0], json.data(), json.size());
    if (spa_json_enter_object(&it[0], &it[1]) <= 0) {
        return std::nullopt;
    }
    char key[64];
    while (spa_json_get_string(&it[1], key, sizeof key) > 0) {
        if (std::string_view(key) == "name") {
            // The buffer is as long as the whole text plus one, so the decoded value fits; it is
            // then cut at its first NUL.
            std::string value(json.size() + 1, '\0');
            if (spa_json_get_string(&it[1], value.data(), static_cast<int>(value.size())) <= 0) {
                return std::nullopt;
            }
            value.resize(std::char_traits<char>::length(value.c_str()));
            return value;
        }
        const char* skipped = nullptr;
        if (spa_json_next(&it[1], &skipped) <= 0) {
            break;
        }
    }
    return std::nullopt;
}

// This is the counterpart of NameOf, with the name escaped by Quote.
std::string NameValue(const std::string& name) {
    return "{ \"name\": " + Quote(name) + " }";
}

std::optional<std::uint16_t> UsbId(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // strtoul in base 16 accepts an optional 0x, so "ff" and "0xff" both give 255; any trailing
    // text, such as a newline, rejects the whole id.
    char* end = nullptr;
    // USB ids are written in hexadecimal, with or without "0x".
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (!end || *end != '\0' || v > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(v);
}

}  // namespace audio::pw
