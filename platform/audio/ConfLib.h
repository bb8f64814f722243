// The binding of the headset's audio configuration library: loads it at run time from the
// program's "SDK" folder, resolves its eleven entry points by name, chooses one output and one
// input device among its devices, reads their feature lists and carries every property request.
//
// Promises:
// - Loading binds the library once; nothing unbinds it (the library stays loaded). A library
//   that is absent leaves the binding unbound; an entry point it lacks stays unresolved.
// - Every request goes to the library only while it is bound and the entry point it needs was
//   resolved; otherwise it fails (kNotCalled) without a call.
// - Texts the library writes are read only inside their buffer: each read buffer is cleared
//   whole before the call and ends in a NUL after it.
// - Levels are percentages written as the float percent / 100 and read back rounded to the
//   nearest percent.
// UI thread only: the records and exchange buffers are used without locks.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/ConfLibApi.h"

namespace audio {

// A chosen device: its descriptor and fields 0, 4 and 6 of its "GetSupportFeature" list.
struct ConfLibDeviceRecord {
    ConfLibDeviceInfo info{};
    std::array<int, 3> feature{};
    void Clear() { *this = ConfLibDeviceRecord{}; }
};

// Which chosen device a request goes to: the output device carries the equaliser, reverb and
// surround properties, the input device the microphone, monitor, noise-reduction and
// voice-changer ones.
enum class AudioDevice { Output, Input };

enum class StartResult {
    NotLoaded,       // the library is absent (or does not load): nothing else was done
    NoOutputDevice,  // bound, but the library lists no output device: no device was chosen
    DevicesChosen,   // bound and the devices chosen: the caller's defaults and state pass follow
};

// Bit of the input device's first feature value that says the voice changer is available.
inline constexpr int kVoiceChangerFeatureBit = 0x20000;

// The pieces of text between delimiters, empty pieces dropped.
std::vector<std::string> SplitString(std::string_view text, char delimiter);

// A level percentage as the float the library takes, and a float read back as a percentage
// (rounded to the nearest; 0 for a value that is not a finite number, clamped to int).
float LevelToScalar(int percent);
int LevelFromScalar(double scalar);

class ConfLib {
public:
    // Result of a request that never reached the library.
    static constexpr int kNotCalled = -1;

    ConfLib();
    ~ConfLib();
    ConfLib(const ConfLib&) = delete;
    ConfLib& operator=(const ConfLib&) = delete;

    // The program's binding (process-wide).
    static ConfLib& Shared();

    // InstallDir()/"SDK/x64/vista/osConfLib.so" ("x86" in a 32-bit build). Only the "vista"
    // folder is used: the folder and the audio device-change notification of older Windows
    // releases have no counterpart here.
    static std::filesystem::path DefaultLibraryPath();

    // Binds the library at path and resolves the entry points; true when bound (also when it was
    // bound before, to whichever library it was bound to then).
    bool Load(const std::filesystem::path& path = DefaultLibraryPath());
    bool IsBound() const { return handle_ != nullptr; }
    bool HasEntryPoint(ConfLibEntry entry) const;
    // Why the last load failed (empty when it did not).
    const std::string& LoadError() const { return loadError_; }

    // Texts meant for a message box ("ConfLibInit called failed!", "UpdateAPOAvailable failed!")
    // go to this handler; without one they are dropped.
    using NoticeHandler = std::function<void(const std::wstring& text)>;
    void SetNoticeHandler(NoticeHandler handler) { notice_ = std::move(handler); }

    // The start-up: load, ConfLibInit (a failure is noticed and the start-up goes on),
    // CreateDeviceList, the output device count (none ends it), then FindDevices.
    StartResult StartUp(const std::filesystem::path& path = DefaultLibraryPath());

    // Chooses the output device (the first of state 1 among the types 1, 12, 7, 4, searched in
    // that order) and the input device (the first of type 2), then queries the features of the
    // input and the output device. Both records are cleared first.
    void FindDevices();
    // Reads the device's "GetSupportFeature" list: with 7 or more fields the record's three
    // feature values become fields 0, 4 and 6; with fewer the notice "UpdateAPOAvailable failed!"
    // and the values stay. Nothing for a device not chosen (type 0 or less) or a failed read.
    void QuerySupportFeature(AudioDevice device);

    const ConfLibDeviceRecord& Record(AudioDevice device) const;
    bool VoiceChangerAvailable() const;

    // ---- entry points other than PropertyControl (kNotCalled when unresolved) ----
    int Init();
    int CreateDeviceList();
    int GetDeviceCount(int flow, int& count);
    int GetDeviceById(int flow, int index, ConfLibDeviceInfo& info);

    // ---- property requests: 0 success, anything else a failure ----
    // channel: the extra int (-1 all channels, 0 or 1 one); none: no extra buffer.
    int SetInt(AudioDevice device, const wchar_t* name, int value,
               std::optional<int> channel = std::nullopt);
    int SetFloat(AudioDevice device, const wchar_t* name, float value,
                 std::optional<int> channel = std::nullopt);
    int SetLevel(AudioDevice device, const wchar_t* name, int percent,
                 std::optional<int> channel = std::nullopt);
    // Reads the property's text (terminated inside the buffer).
    int ReadText(AudioDevice device, const wchar_t* name, std::string& text,
                 std::optional<int> channel = std::nullopt);
    // The text as an integer (leading number, 0 when there is none; clamped to int).
    int ReadInt(AudioDevice device, const wchar_t* name, int& value,
                std::optional<int> channel = std::nullopt);
    // The text as a floating-point number (0 when there is none).
    int ReadDouble(AudioDevice device, const wchar_t* name, double& value,
                   std::optional<int> channel = std::nullopt);
    // The text as a level percentage (rounded).
    int ReadLevel(AudioDevice device, const wchar_t* name, int& percent,
                  std::optional<int> channel = std::nullopt);
    // The surround property: the extra buffer points to param.
    int ReadSurround(AudioDevice device, const wchar_t* name, SurroundEffectParam& param,
                     std::string* text = nullptr);
    int SetSurround(AudioDevice device, const wchar_t* name, int value, SurroundEffectParam& param);

private:
    template <typename Fn>
    Fn Entry(ConfLibEntry entry) const;
    int Call(AudioDevice device, const wchar_t* name, void* value, void* extraBuffer,
             bool withExtra, bool set);
    int Write(AudioDevice device, const wchar_t* name, const void* value4,
              std::optional<int> channel);
    void Notice(const wchar_t* text);

    void* handle_ = nullptr;
    std::array<void*, kConfLibEntryCount> entries_{};
    std::string loadError_;
    ConfLibDeviceRecord output_;
    ConfLibDeviceRecord input_;
    NoticeHandler notice_;
    // Exchange buffers, owned from construction: the value and extra of a request and the
    // feature list.
    std::unique_ptr<char[]> value_;
    std::unique_ptr<char[]> extra_;
    std::unique_ptr<char[]> feature_;
};

}  // namespace audio
