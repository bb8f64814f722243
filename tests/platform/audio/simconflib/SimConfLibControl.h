// The simulated audio configuration library of the tests: the eleven entry points over a store of
// properties per device, with a log of every call and faults on demand. Tests load it through the
// binding (platform/audio/ConfLib.h) and drive it through the control functions below, which it
// exports beside the entry points (resolve them with dlsym from the same loaded library).
//
// After SimConfLib_Reset: the output list holds {id kSimOutputId, type 1, state 1}, the input list
// {id kSimInputId, type 2, state 1}; ConfLibInit answers 0; "GetSupportFeature" of both devices
// answers seven fields with the voice-changer bit set; with populated set every other property
// the program uses has a value, otherwise none has (reads fail until a write stores one).
// Requests for a device id not listed fail. Writes store the value as text ("%d" or "%g").
#pragma once

#include "platform/audio/ConfLibApi.h"

extern "C" {

enum { kSimOutputId = 0x10, kSimInputId = 0x20 };
inline constexpr const char* kSimFeatureText = "131072,11,12,13,14,15,16";

// One call of an entry point.
struct SimConfLibCall {
    char entry[32];     // entry point name
    char property[64];  // PropertyControl: the property name (UTF-8)
    int deviceId;       // PropertyControl: the descriptor's id; device list calls: the flow
    int set;            // PropertyControl: the set flag
    int extraKind;      // 0 no extra, 1 an int channel, 2 a SurroundEffectParam
    int channel;        // extraKind 1
    SurroundEffectParam surround;  // extraKind 2
    int intValue;                  // writes: the first 4 bytes as int
    float floatValue;              // writes: the first 4 bytes as float
    char text[64];                 // writes: the value stored; reads: the text answered (cut)
    int result;
};

typedef void (*SimConfLib_ResetFn)(int populated);
typedef void (*SimConfLib_SetDevicesFn)(int flow, const ConfLibDeviceInfo* devices, int count);
typedef void (*SimConfLib_SetInitResultFn)(int result);
typedef void (*SimConfLib_SetPropertyFn)(int deviceId, const char* name, const char* text);
typedef void (*SimConfLib_RemovePropertyFn)(int deviceId, const char* name);
// 1 and the text (cut to size) when the property has a value, else 0.
typedef int (*SimConfLib_GetPropertyFn)(int deviceId, const char* name, char* out, int size);
// Reads and/or writes of the property fail (result 7) until the next reset.
typedef void (*SimConfLib_FailPropertyFn)(const char* name, int failReads, int failWrites);
// Reads of the property copy exactly these bytes (at most 4096) into the value buffer, with no
// NUL added, until the next reset: a library that fills the buffer to its end.
typedef void (*SimConfLib_SetRawAnswerFn)(const char* name, const char* bytes, int length);
typedef int (*SimConfLib_CallCountFn)(void);
typedef int (*SimConfLib_GetCallFn)(int index, SimConfLibCall* call);
typedef void (*SimConfLib_ClearCallsFn)(void);

}  // extern "C"
