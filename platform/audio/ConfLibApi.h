// The calling boundary of the headset's audio configuration library ("osConfLib.so"): the types
// that cross it, the eleven entry points by name and signature, and the buffer sizes both sides
// keep to. The program binds the library at run time (ConfLib.h); the library that ships with it
// (conflib/) and the simulated one of the tests implement exactly these entry points.
//
// Conventions of every implementation:
// - Each entry point returns 0 on success and anything else on failure.
// - Flow 0 is the output (playback) side, flow 1 the input (capture) side.
// - PropertyControl(device, name, &value, &extra or null, set): with set 1 the value buffer holds
//   the value in its first 4 bytes, a float for the four volume properties and an int for every
//   other; with set 0 the library writes the value as narrow decimal text, NUL included, into at
//   most kConfLibValueSize bytes (kConfLibFeatureSize for "GetSupportFeature"). The extra buffer,
//   when given, holds an int channel (-1 all, 0 or 1 one) or, for the surround property, is a
//   SurroundEffectParam.
#pragma once

#include <cstddef>
#include <cwchar>

extern "C" {

// A device of the library's lists; passed by value.
struct ConfLibDeviceInfo {
    int id;
    int type;
    int reserved;
    int state;
};

struct SurroundEffectParam {
    int kind;
    int value;
    int reserved;
};

typedef void (*ConfLibCallback)(int event, void* context);

typedef int (*ConfLibInitFn)(void);
typedef int (*GetDeviceByIdFn)(int flow, int index, ConfLibDeviceInfo* info);
typedef int (*PropertyControlFn)(ConfLibDeviceInfo device, const wchar_t* name, void** value,
                                 void** extra, int set);
typedef int (*RegisterCallbackFunctionFn)(ConfLibCallback callback, void* context);
typedef int (*GetDeviceCountFn)(int flow, int* count);
typedef int (*CreateDeviceListFn)(void);
typedef int (*ConfLibUnInitFn)(void);
typedef int (*ShowAsioPanelFn)(void);
typedef int (*PlayTestSoundFn)(ConfLibDeviceInfo device);
typedef int (*StopTestSoundFn)(ConfLibDeviceInfo device);
typedef int (*CloseTestSoundFn)(ConfLibDeviceInfo device);

}  // extern "C"

namespace audio {

inline constexpr int kConfLibFlowOutput = 0;
inline constexpr int kConfLibFlowInput = 1;

// Sizes of the buffers the program hands to PropertyControl reads.
inline constexpr std::size_t kConfLibValueSize = 1024;
inline constexpr std::size_t kConfLibFeatureSize = 2048;

// The entry points in the order the binding resolves them.
enum class ConfLibEntry {
    ConfLibInit,
    GetDeviceById,
    PropertyControl,
    RegisterCallbackFunction,
    GetDeviceCount,
    CreateDeviceList,
    ConfLibUnInit,
    ShowAsioPanel,
    PlayTestSound,
    StopTestSound,
    CloseTestSound,
};
inline constexpr int kConfLibEntryCount = 11;
inline constexpr const char* kConfLibEntryNames[kConfLibEntryCount] = {
    "ConfLibInit",    "GetDeviceById",    "PropertyControl", "RegisterCallbackFunction",
    "GetDeviceCount", "CreateDeviceList", "ConfLibUnInit",   "ShowAsioPanel",
    "PlayTestSound",  "StopTestSound",    "CloseTestSound",
};

// The properties whose value is a float (every other property's value is an int).
inline bool IsFloatProperty(const wchar_t* name) {
    return name && (std::wcscmp(name, L"VolumeScalarControl") == 0 ||
                    std::wcscmp(name, L"VolumeControl") == 0 ||
                    std::wcscmp(name, L"AAVolumeScalarControl") == 0 ||
                    std::wcscmp(name, L"AAVolumeControl") == 0);
}

// The property whose extra buffer points to a SurroundEffectParam.
inline constexpr const wchar_t* kSurroundProperty = L"VirtualSurroundEffectControl";

}  // namespace audio
