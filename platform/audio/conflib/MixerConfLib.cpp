/*
 * Carries the configuration library's requests onto a mixer card and an optional effects object.
 * PropertyControl checks the pointers and the device, then answers GetSupportFeature itself, and
 * then lets the effects claim the name first. Any remaining input-device name is mapped through
 * kProperties to one of four mixer controls on a card that is opened for that request and dropped
 * when it returns. Reads are written into the caller's buffer as text by Answer, while writes take
 * the raw bytes of an int or float from that same buffer. The device list is fixed: one device per
 * flow, at index 0 only.
 */
#include "platform/audio/conflib/MixerConfLib.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>

namespace audio {

namespace {

// Mute works on a switch; Scalar, Db and the three range kinds all work on a volume.
enum class Kind { Mute, Scalar, Db, MaxDb, MinDb, StepDb };

struct PropertyMap {
    const wchar_t* name;
    bool monitor;
    Kind kind;
};

// Names match exactly and case-sensitively; the monitor flag picks the monitor control over the
// capture one.
constexpr PropertyMap kProperties[] = {
    {L"MuteControl", false, Kind::Mute},  {L"VolumeScalarControl", false, Kind::Scalar},
    {L"VolumeControl", false, Kind::Db},  {L"GetMaxVol", false, Kind::MaxDb},
    {L"GetMinVol", false, Kind::MinDb},   {L"GetVolStep", false, Kind::StepDb},
    {L"AAMuteControl", true, Kind::Mute}, {L"AAVolumeScalarControl", true, Kind::Scalar},
    {L"AAVolumeControl", true, Kind::Db}, {L"GetAAMaxVol", true, Kind::MaxDb},
    {L"GetAAMinVol", true, Kind::MinDb},  {L"GetAAVolStep", true, Kind::StepDb},
};

// A linear scan over the table; an unknown name gives nullptr.
const PropertyMap* FindProperty(const wchar_t* name) {
    for (const PropertyMap& p : kProperties) {
        if (std::wcscmp(p.name, name) == 0) {
            return &p;
        }
    }
    return nullptr;
}

// Only id and type are compared, so a caller's copy that differs in the other fields still
// matches.
bool SameDevice(const ConfLibDeviceInfo& a, const ConfLibDeviceInfo& b) {
    return a.id == b.id && a.type == b.type;
}

// Writes the answer of a read; the text always ends inside the buffer.
__attribute__((format(printf, 2, 3))) void Answer(void* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The buffer must hold at least kConfLibValueSize bytes; a longer answer is cut short there.
    std::vsnprintf(static_cast<char*>(buffer), kConfLibValueSize, format, args);
    va_end(args);
}

// The first card with the headset's USB id that opens, looked up anew for every request.
std::unique_ptr<MixerCard> OpenHeadset(Mixer& mixer) {
    // Cards are listed again on each call, so a headset plugged in later is found; a matching card
    // that fails to open is passed over for the next match.
    for (const MixerCardInfo& info : mixer.Cards()) {
        if (info.usbVendor == kHeadsetUsbVendor && info.usbProduct == kHeadsetUsbProduct) {
            if (auto card = mixer.Open(info)) {
                return card;
            }
        }
    }
    return nullptr;
}

// Hundredths of a dB from a float in dB, kept within what a long holds on every platform.
bool CentiDbOf(float db, long& centi) {
    if (!std::isfinite(db)) {
        return false;
    }
    // The ±1e9 clamp keeps the rounded value within a 32-bit long; for example, 3.5 dB becomes 350
    // hundredths.
    const double c = std::clamp(static_cast<double>(db) * 100.0, -1e9, 1e9);
    centi = static_cast<long>(std::lround(c));
    return true;
}

}  // namespace

// Start's result is not checked, so Init reports success even when the effects cannot run; without
// effects, Init and UnInit just succeed.
int MixerConfLib::Init() {
    if (effects_) {
        effects_->Start();
    }
    return 0;
}

int MixerConfLib::UnInit() {
    if (effects_) {
        effects_->Stop();
    }
    return 0;
}

namespace {

// The band of "EQ_Slider1" to "EQ_Slider10" (0-9), -1 for any other name.
int BandOf(const wchar_t* name) {
    // The suffix must be exactly "1" to "10": "EQ_Slider10" gives band 9, while "EQ_Slider01" and
    // "EQ_Slider11" give -1.
    constexpr std::wstring_view prefix = L"EQ_Slider";
    const std::wstring_view n(name);
    if (n.substr(0, prefix.size()) != prefix) {
        return -1;
    }
    const std::wstring_view digits = n.substr(prefix.size());
    for (int band = 0; band < kEqualiserBands; ++band) {
        if (digits == std::to_wstring(band + 1)) {
            return band;
        }
    }
    return -1;
}

// An effects failure as this library's result: a value out of range is a bad request, an effect
// that cannot work here is a property not carried (as without effects), except a missing
// headset.
int ResultOf(int effects) {
    switch (effects) {
        case 0:
            return 0;
        case AudioEffects::kBadValue:
            return MixerConfLib::kBadRequest;
        case AudioEffects::kNoHeadset:
            return MixerConfLib::kNoHeadset;
        default:
            return MixerConfLib::kUnsupported;
    }
}

}  // namespace

bool MixerConfLib::EffectProperty(bool output, const wchar_t* name, void* value, int set,
                                  int& result) {
    // On a write, the first sizeof(int) bytes of value hold the new value; a read leaves written
    // at 0 and fills read instead.
    int written = 0;
    if (set) {
        std::memcpy(&written, value, sizeof written);
    }
    int read = 0;
    int r = 0;
    // Output-only names are tested with output and input-only names with !output, so a name sent
    // to the wrong device is not claimed here and later fails as unsupported.
    if (output && std::wcscmp(name, L"Enable_EQ_GFX") == 0) {
        bool on = false;
        r = set ? effects_->SetEqualiserEnabled(written != 0) : effects_->EqualiserEnabled(on);
        read = on ? 1 : 0;
    } else if (const int band = output ? BandOf(name) : -1; band >= 0) {
        r = set ? effects_->SetEqualiserBand(band, written) : effects_->EqualiserBand(band, read);
    } else if (!output && std::wcscmp(name, L"Enable_MAGICVOICE") == 0) {
        bool on = false;
        r = set ? effects_->SetVoiceChangerEnabled(written != 0)
                : effects_->VoiceChangerEnabled(on);
        read = on ? 1 : 0;
    } else if (!output && std::wcscmp(name, L"MagicVoice_Selection") == 0) {
        r = set ? effects_->SetVoice(written) : effects_->Voice(read);
    } else {
        return false;
    }
    result = ResultOf(r);
    // The answer is written only after a successful read, so a failed read leaves the caller's
    // buffer untouched.
    if (result == 0 && !set) {
        Answer(value, "%d", read);
    }
    return true;
}

int MixerConfLib::GetDeviceCount(int flow, int* count) {
    // Both flows report exactly one device.
    if (!count || (flow != kConfLibFlowOutput && flow != kConfLibFlowInput)) {
        return kBadRequest;
    }
    *count = 1;
    return 0;
}

int MixerConfLib::GetDeviceById(int flow, int index, ConfLibDeviceInfo* info) {
    // Only index 0 exists for each flow, and it maps to the fixed device for that flow.
    if (!info || index != 0 || (flow != kConfLibFlowOutput && flow != kConfLibFlowInput)) {
        return kBadRequest;
    }
    *info = flow == kConfLibFlowOutput ? kOutputDevice : kInputDevice;
    return 0;
}

int MixerConfLib::PropertyControl(ConfLibDeviceInfo device, const wchar_t* name, void** value,
                                  void** extra, int set) {
    // value points to a pointer to the caller's buffer; both must be non-null for reads and writes
    // alike.
    if (!name || !value || !*value) {
        return kBadRequest;
    }
    const bool output = SameDevice(device, kOutputDevice);
    if (!output && !SameDevice(device, kInputDevice)) {
        return kBadRequest;
    }
    // This name is answered before the effects and the mixer are consulted, so it works with no
    // headset plugged in; it cannot be set.
    if (std::wcscmp(name, L"GetSupportFeature") == 0) {
        if (set) {
            return kUnsupported;
        }
        const bool voice = effects_ && effects_->VoiceChangerAvailable();
        Answer(*value, "%s", voice ? kVoiceChangerFeatureText : kFeatureText);
        return 0;
    }
    // If the effects claim the name, their result is final, even a failure, and the mixer is not
    // consulted.
    if (int result = 0; effects_ && EffectProperty(output, name, *value, set, result)) {
        return result;
    }
    // The output device carries no mixer properties, so any name the effects did not claim fails
    // there.
    const PropertyMap* property = output ? nullptr : FindProperty(name);
    if (!property) {
        return kUnsupported;
    }
    const bool readOnly = property->kind == Kind::MaxDb || property->kind == Kind::MinDb ||
                          property->kind == Kind::StepDb;
    if (set && readOnly) {
        return kUnsupported;
    }
    // extra, when given, points to an int channel; no extra means -1, which is every channel. A
    // channel beyond the card's count is caught only after the card is opened.
    int channel = -1;
    if (extra && *extra) {
        std::memcpy(&channel, *extra, sizeof channel);
    }
    if (channel < -1 || channel > 1) {
        return kBadRequest;
    }

    // The card handle lives only for this request and is released on every return path.
    std::unique_ptr<MixerCard> card = OpenHeadset(mixer_);
    if (!card) {
        return kNoHeadset;
    }
    const MixerControl control =
        property->kind == Kind::Mute
            ? (property->monitor ? MixerControl::MonitorSwitch : MixerControl::CaptureSwitch)
            : (property->monitor ? MixerControl::MonitorVolume : MixerControl::CaptureVolume);
    const int channels = card->Channels(control);
    // For example, a mono capture volume reports 1 channel, so channel 1 fails here while -1 and 0
    // pass.
    if (!card->Has(control) || channels <= 0 || channel >= channels) {
        return kNoControl;
    }
    // For channel -1, reads loop over channels 0 to channels-1, while writes pass -1 to the card
    // unchanged.
    const int first = channel < 0 ? 0 : channel;
    const int last = channel < 0 ? channels - 1 : channel;

    switch (property->kind) {
        case Kind::Mute: {
            if (set) {
                int mute = 0;
                std::memcpy(&mute, *value, sizeof mute);
                // The written value is a mute flag, so the switch is turned on exactly when it is
                // 0.
                return card->SetSwitch(control, channel, mute == 0) ? 0 : kMixerFailed;
            }
            bool anyOn = false;
            for (int c = first; c <= last; ++c) {
                bool on = false;
                if (!card->GetSwitch(control, c, on)) {
                    return kMixerFailed;
                }
                anyOn = anyOn || on;
            }
            // The answer is a mute state, the inverse of the switch: it is 0 as soon as any
            // channel is on.
            Answer(*value, "%d", anyOn ? 0 : 1);
            return 0;
        }
        case Kind::Scalar: {
            long min = 0;
            long max = 0;
            if (!card->GetRawRange(control, min, max)) {
                return kMixerFailed;
            }
            if (set) {
                float scalar = 0;
                std::memcpy(&scalar, *value, sizeof scalar);
                if (!std::isfinite(scalar)) {
                    return kBadRequest;
                }
                const double s = std::clamp(static_cast<double>(scalar), 0.0, 1.0);
                // For example, a raw range of 0 to 31 with scalar 0.5 gives 0 + lround(15.5) = 16;
                // scalars outside 0 to 1 are clamped, not rejected.
                const long raw = min + std::lround(s * static_cast<double>(max - min));
                return card->SetRaw(control, channel, raw) ? 0 : kMixerFailed;
            }
            // The range holds at least one channel because channels > 0, so LONG_MIN is always
            // replaced.
            long loudest = LONG_MIN;
            for (int c = first; c <= last; ++c) {
                long raw = 0;
                if (!card->GetRaw(control, c, raw)) {
                    return kMixerFailed;
                }
                loudest = std::max(loudest, raw);
            }
            // A raw value of 16 over 0 to 31 reads as 0.516129; a range where max is not above min
            // reads as 0.
            const double scalar =
                max > min ? static_cast<double>(loudest - min) / static_cast<double>(max - min)
                          : 0.0;
            Answer(*value, "%.6f", std::clamp(scalar, 0.0, 1.0));
            return 0;
        }
        case Kind::Db: {
            if (set) {
                float db = 0;
                std::memcpy(&db, *value, sizeof db);
                long centi = 0;
                if (!CentiDbOf(db, centi)) {
                    return kBadRequest;
                }
                return card->SetDb(control, channel, centi) ? 0 : kMixerFailed;
            }
            long loudest = LONG_MIN;
            for (int c = first; c <= last; ++c) {
                long centi = 0;
                if (!card->GetDb(control, c, centi)) {
                    return kMixerFailed;
                }
                loudest = std::max(loudest, centi);
            }
            // Hundredths of a dB are printed back as dB with two decimals, so -1235 prints as
            // -12.35.
            Answer(*value, "%.2f", static_cast<double>(loudest) / 100.0);
            return 0;
        }
        case Kind::MaxDb:
        case Kind::MinDb:
        case Kind::StepDb: {
            long minDb = 0;
            long maxDb = 0;
            if (!card->GetDbRange(control, minDb, maxDb)) {
                return kMixerFailed;
            }
            if (property->kind == Kind::MaxDb) {
                Answer(*value, "%.2f", static_cast<double>(maxDb) / 100.0);
            } else if (property->kind == Kind::MinDb) {
                Answer(*value, "%.2f", static_cast<double>(minDb) / 100.0);
            } else {
                long min = 0;
                long max = 0;
                if (!card->GetRawRange(control, min, max)) {
                    return kMixerFailed;
                }
                // The step is the dB span over the raw span: for example, -4600 to 0 hundredths
                // over raw 0 to 46 gives 46 / 46 = 1.0000 dB.
                const double step = max > min ? static_cast<double>(maxDb - minDb) / 100.0 /
                                                    static_cast<double>(max - min)
                                              : 0.0;
                Answer(*value, "%.4f", step);
            }
            return 0;
        }
    }
    // Every listed kind returns inside the switch, so this is reached only for a value outside the
    // enum.
    return kUnsupported;
}

}  // namespace audio
