/*
 * Binds the headset's audio configuration library with dlopen and dlsym, and keeps its resolved
 * entry points in entries_, indexed by ConfLibEntry. Typed wrappers hand each request to the
 * library, or return kNotCalled when the library or that entry point is absent. StartUp runs load,
 * init, device list and output count, then FindDevices, which fills the output_ and input_ records
 * and reads their feature lists. Every property request goes through Call to PropertyControl.
 * Write and ReadText stage data in the shared value_ and extra_ buffers, which each request
 * overwrites. Reads turn the returned decimal text into an int, a double or a rounded percent.
 */
#include "platform/audio/ConfLib.h"

#include <dlfcn.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/core/Debug.h"
#include "platform/core/Paths.h"

namespace audio {

// The loop condition uses <= so that the piece after the last delimiter is taken. For example,
// "a,,b," gives "a" (0..1), skips the empty piece at 2, gives "b" (3..4), and skips the empty tail
// at 5; start then becomes 6 and the loop ends. Empty text gives an empty vector.
std::vector<std::string> SplitString(std::string_view text, char delimiter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            pieces.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

// For example, 37 becomes 0.37f. There is no clamping, so 150 becomes 1.5f.
float LevelToScalar(int percent) {
    return static_cast<float>(percent) / 100.0f;
}

int LevelFromScalar(double scalar) {
    if (!std::isfinite(scalar)) {
        return 0;
    }
    // A read-back of 0.369 is 37: truncating would lose a percent on every connect-and-save.
    const double percent = std::round(scalar * 100.0);
    // The clamp comes before the cast because converting a double outside int's range is
    // undefined. For example, a scalar of 1e300 gives INT_MAX.
    if (percent >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (percent <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(percent);
}

namespace {

// atoi without its undefined overflow: the leading number, clamped to int, 0 when none.
int TextToInt(const char* text) {
    // strtol skips leading whitespace, accepts a sign and stops at the first non-digit, so "12,x"
    // gives 12. On overflow it returns LONG_MAX or LONG_MIN, which the checks below clamp to int.
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

constexpr const wchar_t* kInitFailedText = L"ConfLibInit called failed!";
constexpr const wchar_t* kFeatureFailedText = L"UpdateAPOAvailable failed!";

}  // namespace

// The trailing () zero-initialises each buffer. The buffers are allocated once here and reused by
// every request.
ConfLib::ConfLib()
    : value_(new char[kConfLibValueSize]()),
      extra_(new char[kConfLibValueSize]()),
      feature_(new char[kConfLibFeatureSize]()) {}

// The library stays loaded: its code may still be referenced by whatever it started.
ConfLib::~ConfLib() = default;

ConfLib& ConfLib::Shared() {
    // The object is leaked on purpose, so no destructor runs during static teardown.
    static ConfLib* shared = new ConfLib();  // never destroyed: the binding outlives every user
    return *shared;
}

std::filesystem::path ConfLib::DefaultLibraryPath() {
    // The library must have the process's bitness.
    const char* arch = sizeof(void*) == 8 ? "x64" : "x86";
    // In a 64-bit build this is InstallDir()/SDK/x64/vista/osConfLib.so.
    return core::InstallDir() / "SDK" / arch / "vista" / "osConfLib.so";
}

bool ConfLib::Load(const std::filesystem::path& path) {
    // A later Load with a different path is ignored, and LoadError keeps its earlier value.
    if (handle_) {
        return true;
    }
    loadError_.clear();
    // RTLD_NOW resolves the library's own symbols at load, so a missing dependency fails here and
    // not at a first call. RTLD_LOCAL keeps the library's symbols private.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        loadError_ = why ? why : "the library does not load";
        core::OutputDebugString("audio configuration library not bound: " + loadError_ + "\n");
        return false;
    }
    handle_ = handle;
    for (int i = 0; i < kConfLibEntryCount; ++i) {
        // Clears any pending dlerror state before each lookup. A missing symbol only leaves its
        // slot null and is logged; the load still counts as bound.
        dlerror();
        entries_[i] = dlsym(handle_, kConfLibEntryNames[i]);
        if (!entries_[i]) {
            core::OutputDebugString(std::string("audio configuration library lacks ") +
                                    kConfLibEntryNames[i] + "\n");
        }
    }
    return true;
}

bool ConfLib::HasEntryPoint(ConfLibEntry entry) const {
    // entries_ is indexed by enum position, which matches the order of kConfLibEntryNames.
    return handle_ && entries_[static_cast<int>(entry)] != nullptr;
}

template <typename Fn>
Fn ConfLib::Entry(ConfLibEntry entry) const {
    if (!handle_) {
        return nullptr;
    }
    // An unresolved slot is null, so the cast yields a null Fn and the wrappers return kNotCalled.
    return reinterpret_cast<Fn>(entries_[static_cast<int>(entry)]);
}

void ConfLib::Notice(const wchar_t* text) {
    if (notice_) {
        notice_(text);
    }
}

int ConfLib::Init() {
    auto fn = Entry<ConfLibInitFn>(ConfLibEntry::ConfLibInit);
    return fn ? fn() : kNotCalled;
}

int ConfLib::CreateDeviceList() {
    auto fn = Entry<CreateDeviceListFn>(ConfLibEntry::CreateDeviceList);
    return fn ? fn() : kNotCalled;
}

int ConfLib::GetDeviceCount(int flow, int& count) {
    auto fn = Entry<GetDeviceCountFn>(ConfLibEntry::GetDeviceCount);
    return fn ? fn(flow, &count) : kNotCalled;
}

int ConfLib::GetDeviceById(int flow, int index, ConfLibDeviceInfo& info) {
    auto fn = Entry<GetDeviceByIdFn>(ConfLibEntry::GetDeviceById);
    return fn ? fn(flow, index, &info) : kNotCalled;
}

// Only a failed load ends the start-up early. An Init failure just raises a notice.
StartResult ConfLib::StartUp(const std::filesystem::path& path) {
    if (!Load(path)) {
        return StartResult::NotLoaded;
    }
    if (Init() != 0) {
        Notice(kInitFailedText);
    }
    CreateDeviceList();
    // count starts at 0, so a failed or unresolved GetDeviceCount ends in NoOutputDevice.
    int count = 0;
    GetDeviceCount(kConfLibFlowOutput, count);
    if (count <= 0) {
        return StartResult::NoOutputDevice;
    }
    FindDevices();
    return StartResult::DevicesChosen;
}

void ConfLib::FindDevices() {
    output_.Clear();
    input_.Clear();
    int count = 0;
    GetDeviceCount(kConfLibFlowOutput, count);
    bool found = false;
    // Types form the outer loop, so type priority beats list position. A type-1 device at index 5
    // wins over a type-12 device at index 0. found stops the inner loop and then breaks the outer
    // one.
    for (int type : {1, 12, 7, 4}) {
        for (int i = 0; i < count && !found; ++i) {
            ConfLibDeviceInfo info{};
            if (GetDeviceById(kConfLibFlowOutput, i, info) == 0 && info.type == type &&
                info.state == 1) {
                output_.info = info;
                found = true;
            }
        }
        if (found) {
            break;
        }
    }
    count = 0;
    GetDeviceCount(kConfLibFlowInput, count);
    // Input takes the first device of type 2, whatever its state. If none matches, the record
    // stays cleared with type 0, and QuerySupportFeature skips it.
    for (int i = 0; i < count; ++i) {
        ConfLibDeviceInfo info{};
        if (GetDeviceById(kConfLibFlowInput, i, info) == 0 && info.type == 2) {
            input_.info = info;
            break;
        }
    }
    // Both queries use the single feature_ buffer, one after the other.
    QuerySupportFeature(AudioDevice::Input);
    QuerySupportFeature(AudioDevice::Output);
}

void ConfLib::QuerySupportFeature(AudioDevice device) {
    ConfLibDeviceRecord& record = device == AudioDevice::Output ? output_ : input_;
    // Clear zeroes info, so a type of 0 or less means no device was chosen for this side.
    if (record.info.type <= 0) {
        return;
    }
    // The whole buffer is cleared and ends in a NUL, so a list the library leaves unterminated
    // is read only as far as the buffer holds it, never past it.
    std::memset(feature_.get(), 0, kConfLibFeatureSize);
    if (Call(device, L"GetSupportFeature", feature_.get(), nullptr, false, false) != 0) {
        return;
    }
    // This terminator holds even if the library filled all kConfLibFeatureSize bytes.
    feature_[kConfLibFeatureSize - 1] = '\0';
    const std::vector<std::string> pieces = SplitString(feature_.get(), ',');
    // For example, "1,2,3,4,5,6,7" gives feature {1,5,7}. Because SplitString drops empty pieces,
    // "1,,3" counts as two fields.
    if (pieces.size() >= 7) {
        record.feature = {TextToInt(pieces[0].c_str()), TextToInt(pieces[4].c_str()),
                          TextToInt(pieces[6].c_str())};
    } else {
        Notice(kFeatureFailedText);
    }
}

const ConfLibDeviceRecord& ConfLib::Record(AudioDevice device) const {
    return device == AudioDevice::Output ? output_ : input_;
}

bool ConfLib::VoiceChangerAvailable() const {
    // feature[0] comes from the input device's list, and stays 0 when no input device was chosen
    // or its list was short.
    return (input_.feature[0] & kVoiceChangerFeatureBit) != 0;
}

int ConfLib::Call(AudioDevice device, const wchar_t* name, void* value, void* extraBuffer,
                  bool withExtra, bool set) {
    auto fn = Entry<PropertyControlFn>(ConfLibEntry::PropertyControl);
    if (!fn) {
        return kNotCalled;
    }
    // PropertyControl takes pointer-to-pointer, so the buffer addresses sit in locals whose
    // addresses are passed. extra is null unless withExtra is set. The device descriptor goes by
    // value from the chosen record.
    void* valuePtr = value;
    void* extraPtr = extraBuffer;
    return fn(Record(device).info, name, &valuePtr, withExtra ? &extraPtr : nullptr, set ? 1 : 0);
}

int ConfLib::Write(AudioDevice device, const wchar_t* name, const void* value4,
                   std::optional<int> channel) {
    // Clears the whole buffer, so every byte after the four value bytes is zero. Exactly 4 bytes
    // are copied; the callers' static_asserts keep int and float at that size.
    std::memset(value_.get(), 0, kConfLibValueSize);
    std::memcpy(value_.get(), value4, 4);
    // extra_ is only filled when a channel is given; otherwise Call passes no extra buffer.
    if (channel) {
        std::memset(extra_.get(), 0, kConfLibValueSize);
        std::memcpy(extra_.get(), &*channel, sizeof(int));
    }
    return Call(device, name, value_.get(), extra_.get(), channel.has_value(), true);
}

int ConfLib::SetInt(AudioDevice device, const wchar_t* name, int value,
                    std::optional<int> channel) {
    static_assert(sizeof(int) == 4);
    return Write(device, name, &value, channel);
}

int ConfLib::SetFloat(AudioDevice device, const wchar_t* name, float value,
                      std::optional<int> channel) {
    static_assert(sizeof(float) == 4);
    return Write(device, name, &value, channel);
}

int ConfLib::SetLevel(AudioDevice device, const wchar_t* name, int percent,
                      std::optional<int> channel) {
    // For example, a percent of 50 is sent as 0.5f.
    return SetFloat(device, name, LevelToScalar(percent), channel);
}

int ConfLib::ReadText(AudioDevice device, const wchar_t* name, std::string& text,
                      std::optional<int> channel) {
    std::memset(value_.get(), 0, kConfLibValueSize);
    if (channel) {
        std::memset(extra_.get(), 0, kConfLibValueSize);
        std::memcpy(extra_.get(), &*channel, sizeof(int));
    }
    const int result = Call(device, name, value_.get(), extra_.get(), channel.has_value(), false);
    if (result == 0) {
        // The last byte is forced to NUL, so the copy into text stops inside the buffer.
        value_[kConfLibValueSize - 1] = '\0';
        text = value_.get();
    }
    return result;
}

int ConfLib::ReadInt(AudioDevice device, const wchar_t* name, int& value,
                     std::optional<int> channel) {
    std::string text;
    const int result = ReadText(device, name, text, channel);
    if (result == 0) {
        value = TextToInt(text.c_str());
    }
    return result;
}

int ConfLib::ReadDouble(AudioDevice device, const wchar_t* name, double& value,
                        std::optional<int> channel) {
    std::string text;
    const int result = ReadText(device, name, text, channel);
    if (result == 0) {
        // Text with no number, such as "abc", gives 0.0.
        value = std::strtod(text.c_str(), nullptr);
    }
    return result;
}

int ConfLib::ReadLevel(AudioDevice device, const wchar_t* name, int& percent,
                       std::optional<int> channel) {
    double scalar = 0;
    const int result = ReadDouble(device, name, scalar, channel);
    if (result == 0) {
        // For example, "0.5" reads as 0.5, which gives 50.
        percent = LevelFromScalar(scalar);
    }
    return result;
}

int ConfLib::ReadSurround(AudioDevice device, const wchar_t* name, SurroundEffectParam& param,
                          std::string* text) {
    std::memset(value_.get(), 0, kConfLibValueSize);
    // The extra buffer is the caller's param, not extra_, so the library reads and writes param in
    // place. The text is copied out only when the caller asks for it.
    const int result = Call(device, name, value_.get(), &param, true, false);
    if (result == 0 && text) {
        value_[kConfLibValueSize - 1] = '\0';
        *text = value_.get();
    }
    return result;
}

int ConfLib::SetSurround(AudioDevice device, const wchar_t* name, int value,
                         SurroundEffectParam& param) {
    std::memset(value_.get(), 0, kConfLibValueSize);
    // The int goes into the first 4 bytes of the zeroed value buffer, with param as the extra
    // buffer and set on.
    std::memcpy(value_.get(), &value, sizeof(int));
    return Call(device, name, value_.get(), &param, true, true);
}

}  // namespace audio
