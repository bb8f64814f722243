// The simulated audio configuration library (see SimConfLibControl.h). Built twice: whole, and
// without PropertyControl (SIM_CONFLIB_WITHOUT_PROPERTY_CONTROL) for a library that lacks an
// entry point.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/audio/simconflib/SimConfLibControl.h"

// C linkage and default visibility let dlsym find each entry point and control function by its
// plain name.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Result codes the entry points return, 0 meaning success; kBadRequest also serves the device-list
// calls, so only it stays in the build without PropertyControl.
constexpr int kBadRequest = 4;
#ifndef SIM_CONFLIB_WITHOUT_PROPERTY_CONTROL
constexpr int kUnknownDevice = 2;
constexpr int kNoValue = 3;
constexpr int kFaultResult = 7;
#endif

// devices[0] is the output list and devices[1] the input list, indexed by flow; store maps (device
// id, name) to stored text, while failReads, failWrites and rawAnswers are keyed by name alone and
// so act on every device.
struct State {
    std::vector<ConfLibDeviceInfo> devices[2];
    int initResult = 0;
    std::map<std::pair<int, std::string>, std::string> store;
    std::set<std::string> failReads;
    std::set<std::string> failWrites;
    std::map<std::string, std::string> rawAnswers;
    std::vector<SimConfLibCall> calls;
};

// Held for the whole body of every exported function, so the log keeps the order of calls across
// threads.
std::mutex g_mutex;
State& S() {
    // Allocated once and never deleted, so the State is never destroyed and calls arriving during
    // static destruction still find it.
    static State* state = new State();
    return *state;
}

#ifndef SIM_CONFLIB_WITHOUT_PROPERTY_CONTROL
// Characters from 0x80 up become '?', so such a name never matches an ASCII key; a null name gives
// an empty string.
std::string Narrow(const wchar_t* name) {
    std::string out;
    for (; name && *name; ++name) {
        out.push_back(*name < 0x80 ? static_cast<char>(*name) : '?');
    }
    return out;
}

#endif

void CopyText(char* to, std::size_t size, const std::string& from) {
    std::snprintf(to, size, "%s", from.c_str());
}

// Zero-initialised, so fields an entry point leaves alone read 0, and extraKind 0 means no extra
// argument.
SimConfLibCall NewCall(const char* entry) {
    SimConfLibCall c{};
    CopyText(c.entry, sizeof c.entry, entry);
    return c;
}

// Returns the result it logs, so every entry point ends with return Log(...) and failures are
// logged too.
int Log(SimConfLibCall call, int result) {
    call.result = result;
    S().calls.push_back(call);
    return result;
}

void Populate(State& s) {
    for (int id : {static_cast<int>(kSimOutputId), static_cast<int>(kSimInputId)}) {
        s.store[{id, "GetSupportFeature"}] = kSimFeatureText;
    }
}

// Only with populated set: every other property gets a value, including the ten sliders EQ_Slider1
// to EQ_Slider10.
void PopulateAll(State& s) {
    const char* output[] = {"VirtualSurroundEffectControl", "Enable_EQ_GFX", "Enable_RFX_GFX",
                            "RFX_ENVIRONMENT", "RFX_ROOMSIZE"};
    for (const char* name : output) {
        s.store[{kSimOutputId, name}] = "0";
    }
    for (int b = 1; b <= 10; ++b) {
        s.store[{kSimOutputId, "EQ_Slider" + std::to_string(b)}] = "0";
    }
    const std::pair<const char*, const char*> input[] = {
        {"Enable_ENC_LFX", "0"},
        {"VolumeControl", "3.00"},
        {"MuteControl", "0"},
        {"VolumeScalarControl", "0.5"},
        {"AAVolumeControl", "-7.00"},
        {"AAMuteControl", "1"},
        {"AAVolumeScalarControl", "0.25"},
        {"Enable_MAGICVOICE", "0"},
        {"MagicVoice_Selection", "0"},
        {"Enable_MICECHO", "0"},
        {"GetMaxVol", "18.75"},
        {"GetMinVol", "-12.00"},
        {"GetVolStep", "0.5"},
        {"GetAAMaxVol", "8.00"},
        {"GetAAMinVol", "-23.00"},
        {"GetAAVolStep", "1.0"},
    };
    for (const auto& [name, text] : input) {
        s.store[{kSimInputId, name}] = text;
    }
}

void ResetState(int populated) {
    State& s = S();
    // Assigning a fresh State also clears the log, faults, raw answers and initResult.
    s = State{};
    s.devices[0] = {{kSimOutputId, 1, 0, 1}};
    s.devices[1] = {{kSimInputId, 2, 0, 1}};
    Populate(s);
    if (populated) {
        PopulateAll(s);
    }
}

#ifndef SIM_CONFLIB_WITHOUT_PROPERTY_CONTROL
// Only the descriptor's id is compared, against both lists.
bool Known(const State& s, int id) {
    for (const auto& list : s.devices) {
        for (const auto& d : list) {
            if (d.id == id) {
                return true;
            }
        }
    }
    return false;
}

bool IsFloat(const std::string& name) {
    return name == "VolumeScalarControl" || name == "VolumeControl" ||
           name == "AAVolumeScalarControl" || name == "AAVolumeControl";
}

#endif

struct Init {
    // Runs at load, so a freshly loaded library already lists both devices and answers
    // GetSupportFeature.
    Init() { ResetState(0); }
} g_init;

}  // namespace

// ---- the entry points ----

SIM_EXPORT int ConfLibInit(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Log(NewCall("ConfLibInit"), S().initResult);
}

SIM_EXPORT int GetDeviceById(int flow, int index, ConfLibDeviceInfo* info) {
    std::lock_guard<std::mutex> lock(g_mutex);
    SimConfLibCall call = NewCall("GetDeviceById");
    call.deviceId = flow;
    call.channel = index;
    // flow is checked before devices[flow] is indexed; e.g. flow 2, or index 1 on a one-device
    // list, gives kBadRequest.
    if (flow < 0 || flow > 1 || !info || index < 0 ||
        index >= static_cast<int>(S().devices[flow].size())) {
        return Log(call, kBadRequest);
    }
    *info = S().devices[flow][index];
    return Log(call, 0);
}

#ifndef SIM_CONFLIB_WITHOUT_PROPERTY_CONTROL
// The record takes name, device, set flag, extra and written value before any check, so refused
// requests still show in the log with what they asked.
SIM_EXPORT int PropertyControl(ConfLibDeviceInfo device, const wchar_t* name, void** value,
                               void** extra, int set) {
    std::lock_guard<std::mutex> lock(g_mutex);
    State& s = S();
    SimConfLibCall call = NewCall("PropertyControl");
    const std::string property = Narrow(name);
    CopyText(call.property, sizeof call.property, property);
    call.deviceId = device.id;
    call.set = set;
    // For VirtualSurroundEffectControl the extra points to a SurroundEffectParam, for any other
    // name to an int channel.
    if (extra && *extra) {
        if (property == "VirtualSurroundEffectControl") {
            call.extraKind = 2;
            std::memcpy(&call.surround, *extra, sizeof call.surround);
        } else {
            call.extraKind = 1;
            std::memcpy(&call.channel, *extra, sizeof call.channel);
        }
    }
    if (!name || !value || !*value) {
        return Log(call, kBadRequest);
    }
    if (set) {
        // The first 4 bytes are kept as int and as float, and the name picks the text: float 0.5
        // written to VolumeScalarControl stores "0.5", int 1 written to MuteControl stores "1".
        std::memcpy(&call.intValue, *value, 4);
        std::memcpy(&call.floatValue, *value, 4);
        char text[64];
        if (IsFloat(property)) {
            std::snprintf(text, sizeof text, "%g", static_cast<double>(call.floatValue));
        } else {
            std::snprintf(text, sizeof text, "%d", call.intValue);
        }
        CopyText(call.text, sizeof call.text, text);
    }
    // Checked after decoding, so a write to an unknown device still logs its text but stores
    // nothing.
    if (!Known(s, device.id)) {
        return Log(call, kUnknownDevice);
    }
    if (set) {
        if (s.failWrites.count(property)) {
            return Log(call, kFaultResult);
        }
        // The formatted text is stored, so a later read answers that text, not the written bytes.
        s.store[{device.id, property}] = call.text;
        return Log(call, 0);
    }
    // Faults come before raw answers, so a property with both fails.
    if (s.failReads.count(property)) {
        return Log(call, kFaultResult);
    }
    // The buffer sizes every library keeps to.
    const std::size_t size =
        property == "GetSupportFeature" ? audio::kConfLibFeatureSize : audio::kConfLibValueSize;
    // A raw answer overrides the store for every known device: min(size, length) bytes with no NUL
    // added, so one longer than size fills the buffer to its last byte; the log keeps at most 63
    // of them.
    auto raw = s.rawAnswers.find(property);
    if (raw != s.rawAnswers.end()) {
        std::memcpy(*value, raw->second.data(), std::min(size, raw->second.size()));
        CopyText(call.text, sizeof call.text, raw->second.substr(0, sizeof call.text - 1));
        return Log(call, 0);
    }
    auto it = s.store.find({device.id, property});
    // Without populated, this is how every property but GetSupportFeature answers until a write
    // stores a value.
    if (it == s.store.end()) {
        return Log(call, kNoValue);
    }
    std::snprintf(static_cast<char*>(*value), size, "%s", it->second.c_str());
    CopyText(call.text, sizeof call.text, it->second);
    return Log(call, 0);
}
#endif

// Like the entry points below, only logs and succeeds; the callback is not kept.
SIM_EXPORT int RegisterCallbackFunction(ConfLibCallback, void*) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Log(NewCall("RegisterCallbackFunction"), 0);
}

SIM_EXPORT int GetDeviceCount(int flow, int* count) {
    std::lock_guard<std::mutex> lock(g_mutex);
    SimConfLibCall call = NewCall("GetDeviceCount");
    call.deviceId = flow;
    if (flow < 0 || flow > 1 || !count) {
        return Log(call, kBadRequest);
    }
    *count = static_cast<int>(S().devices[flow].size());
    return Log(call, 0);
}

SIM_EXPORT int CreateDeviceList(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Log(NewCall("CreateDeviceList"), 0);
}

SIM_EXPORT int ConfLibUnInit(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Log(NewCall("ConfLibUnInit"), 0);
}

SIM_EXPORT int ShowAsioPanel(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Log(NewCall("ShowAsioPanel"), 0);
}

SIM_EXPORT int PlayTestSound(ConfLibDeviceInfo) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Log(NewCall("PlayTestSound"), 0);
}

SIM_EXPORT int StopTestSound(ConfLibDeviceInfo) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Log(NewCall("StopTestSound"), 0);
}

SIM_EXPORT int CloseTestSound(ConfLibDeviceInfo) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Log(NewCall("CloseTestSound"), 0);
}

// ---- control ----

SIM_EXPORT void SimConfLib_Reset(int populated) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ResetState(populated);
}

// A flow other than 0 or 1 is ignored; a count of 0 or less empties the list.
SIM_EXPORT void SimConfLib_SetDevices(int flow, const ConfLibDeviceInfo* devices, int count) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (flow < 0 || flow > 1) {
        return;
    }
    S().devices[flow].assign(devices, devices + std::max(0, count));
}

SIM_EXPORT void SimConfLib_SetInitResult(int result) {
    std::lock_guard<std::mutex> lock(g_mutex);
    S().initResult = result;
}

// Control functions change state directly and add nothing to the call log.
SIM_EXPORT void SimConfLib_SetProperty(int deviceId, const char* name, const char* text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    S().store[{deviceId, name}] = text;
}

SIM_EXPORT void SimConfLib_RemoveProperty(int deviceId, const char* name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    S().store.erase({deviceId, name});
}

// Returns 1 for any stored value, even when out is null or size is not positive and nothing is
// copied.
SIM_EXPORT int SimConfLib_GetProperty(int deviceId, const char* name, char* out, int size) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = S().store.find({deviceId, name});
    if (it == S().store.end()) {
        return 0;
    }
    if (out && size > 0) {
        std::snprintf(out, static_cast<std::size_t>(size), "%s", it->second.c_str());
    }
    return 1;
}

// Each flag sets or clears its own fault for the name; 0 and 0 clears both.
SIM_EXPORT void SimConfLib_FailProperty(const char* name, int failReads, int failWrites) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (failReads) {
        S().failReads.insert(name);
    } else {
        S().failReads.erase(name);
    }
    if (failWrites) {
        S().failWrites.insert(name);
    } else {
        S().failWrites.erase(name);
    }
}

SIM_EXPORT void SimConfLib_SetRawAnswer(const char* name, const char* bytes, int length) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The length is clamped to 0..4096; a negative one stores an empty answer, which makes reads
    // succeed without touching the buffer.
    S().rawAnswers[name] =
        std::string(bytes, static_cast<std::size_t>(std::clamp(length, 0, 4096)));
}

SIM_EXPORT int SimConfLib_CallCount(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<int>(S().calls.size());
}

SIM_EXPORT int SimConfLib_GetCall(int index, SimConfLibCall* call) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // 0 for a null pointer or an index outside the log, leaving *call as it was.
    if (!call || index < 0 || index >= static_cast<int>(S().calls.size())) {
        return 0;
    }
    *call = S().calls[index];
    return 1;
}

SIM_EXPORT void SimConfLib_ClearCalls(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    S().calls.clear();
}
