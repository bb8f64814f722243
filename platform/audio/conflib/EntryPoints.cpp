#include "platform/audio/conflib/EntryPoints.h"

#include <type_traits>

#include "platform/audio/ConfLibApi.h"
#include "platform/audio/conflib/MixerConfLib.h"

#define CONFLIB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kFailed = -1;
constexpr int kNotSupported = 1;

audio::MixerConfLib& Library() {
    static audio::MixerConfLib library(audio::ConfLibMixer());
    return library;
}

template <typename F>
int Guarded(F&& f) {
    try {
        return f();
    } catch (...) {
        return kFailed;
    }
}

}  // namespace

CONFLIB_EXPORT int ConfLibInit(void) {
    return Guarded([] { return Library().Init(); });
}

CONFLIB_EXPORT int GetDeviceById(int flow, int index, ConfLibDeviceInfo* info) {
    return Guarded([&] { return Library().GetDeviceById(flow, index, info); });
}

CONFLIB_EXPORT int PropertyControl(ConfLibDeviceInfo device, const wchar_t* name, void** value,
                                   void** extra, int set) {
    return Guarded([&] { return Library().PropertyControl(device, name, value, extra, set); });
}

// No events are sent: the card is looked up at every request instead.
CONFLIB_EXPORT int RegisterCallbackFunction(ConfLibCallback, void*) {
    return kNotSupported;
}

CONFLIB_EXPORT int GetDeviceCount(int flow, int* count) {
    return Guarded([&] { return Library().GetDeviceCount(flow, count); });
}

CONFLIB_EXPORT int CreateDeviceList(void) {
    return Guarded([] { return Library().CreateDeviceList(); });
}

CONFLIB_EXPORT int ConfLibUnInit(void) {
    return Guarded([] { return Library().UnInit(); });
}

CONFLIB_EXPORT int ShowAsioPanel(void) {
    return kNotSupported;
}
CONFLIB_EXPORT int PlayTestSound(ConfLibDeviceInfo) {
    return kNotSupported;
}
CONFLIB_EXPORT int StopTestSound(ConfLibDeviceInfo) {
    return kNotSupported;
}
CONFLIB_EXPORT int CloseTestSound(ConfLibDeviceInfo) {
    return kNotSupported;
}

// The exports keep the signatures the binding calls them with.
static_assert(std::is_same_v<decltype(&ConfLibInit), ConfLibInitFn>);
static_assert(std::is_same_v<decltype(&GetDeviceById), GetDeviceByIdFn>);
static_assert(std::is_same_v<decltype(&PropertyControl), PropertyControlFn>);
static_assert(std::is_same_v<decltype(&RegisterCallbackFunction), RegisterCallbackFunctionFn>);
static_assert(std::is_same_v<decltype(&GetDeviceCount), GetDeviceCountFn>);
static_assert(std::is_same_v<decltype(&CreateDeviceList), CreateDeviceListFn>);
static_assert(std::is_same_v<decltype(&ConfLibUnInit), ConfLibUnInitFn>);
static_assert(std::is_same_v<decltype(&ShowAsioPanel), ShowAsioPanelFn>);
static_assert(std::is_same_v<decltype(&PlayTestSound), PlayTestSoundFn>);
static_assert(std::is_same_v<decltype(&StopTestSound), StopTestSoundFn>);
static_assert(std::is_same_v<decltype(&CloseTestSound), CloseTestSoundFn>);
