/*
 * Exports the C entry points of the audio configuration library: most forward to one MixerConfLib
 * and turn any exception into -1, while the callback, panel and test-sound entries answer 1
 * without touching it. The library object is built at the first call that needs it, from the mixer
 * this build defines and the effects library found beside this shared object. As a result, the
 * effects are loaded at most once per successful build. The static_asserts tie each export's type
 * to the function-pointer type the binding declares.
 */
#include "platform/audio/conflib/EntryPoints.h"

#include <dlfcn.h>

#include <filesystem>
#include <type_traits>

#include "platform/audio/ConfLibApi.h"
#include "platform/audio/conflib/MixerConfLib.h"

// extern "C" keeps the names unmangled so dlsym can find them by their plain names, and default
// visibility exports them even when the build hides symbols by default.
#define CONFLIB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// -1 means an exception was caught at the boundary; 1 marks an entry this library does not
// implement.
constexpr int kFailed = -1;
constexpr int kNotSupported = 1;

// The effects library beside this one; null when it is absent or does not load (the audio
// server's client library is not installed), and the effects' properties then fail.
audio::AudioEffects* LoadEffects() {
    Dl_info self{};
    // dladdr on one of this library's own functions gives the path of the shared object holding
    // it, so the effects library is looked for in that folder whatever the working directory is.
    if (dladdr(reinterpret_cast<void*>(&LoadEffects), &self) == 0 || !self.dli_fname) {
        return nullptr;
    }
    const std::filesystem::path path =
        std::filesystem::path(self.dli_fname).parent_path() / audio::kEffectsLibraryName;
    // RTLD_NOW resolves every symbol at load, so a missing dependency makes dlopen fail here
    // rather than at a later call; RTLD_LOCAL keeps the loaded symbols out of the global
    // namespace.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        return nullptr;
    }
    auto entry =
        reinterpret_cast<audio::AudioEffectsEntryFn>(dlsym(handle, audio::kAudioEffectsEntry));
    // The handle is not closed, so the object the entry returns stays mapped for the rest of the
    // process.
    return entry ? entry() : nullptr;
}

audio::MixerConfLib& Library() {
    // A function-local static is built once, on first use, and its initialisation is thread-safe;
    // if the constructor throws, Guarded turns that into -1 and the next call tries to build it
    // again.
    static audio::MixerConfLib library(audio::ConfLibMixer(), LoadEffects());
    return library;
}

// Runs f and maps any exception to kFailed, because a C caller has no way to catch a C++
// exception.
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
