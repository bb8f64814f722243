#include "platform/audio/conflib/MixerConfLib.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

namespace audio {

namespace {

enum class Kind { Mute, Scalar, Db, MaxDb, MinDb, StepDb };

struct PropertyMap {
    const wchar_t* name;
    bool monitor;
    Kind kind;
};

constexpr PropertyMap kProperties[] = {
    {L"MuteControl", false, Kind::Mute},  {L"VolumeScalarControl", false, Kind::Scalar},
    {L"VolumeControl", false, Kind::Db},  {L"GetMaxVol", false, Kind::MaxDb},
    {L"GetMinVol", false, Kind::MinDb},   {L"GetVolStep", false, Kind::StepDb},
    {L"AAMuteControl", true, Kind::Mute}, {L"AAVolumeScalarControl", true, Kind::Scalar},
    {L"AAVolumeControl", true, Kind::Db}, {L"GetAAMaxVol", true, Kind::MaxDb},
    {L"GetAAMinVol", true, Kind::MinDb},  {L"GetAAVolStep", true, Kind::StepDb},
};

const PropertyMap* FindProperty(const wchar_t* name) {
    for (const PropertyMap& p : kProperties) {
        if (std::wcscmp(p.name, name) == 0) {
            return &p;
        }
    }
    return nullptr;
}

bool SameDevice(const ConfLibDeviceInfo& a, const ConfLibDeviceInfo& b) {
    return a.id == b.id && a.type == b.type;
}

// Writes the answer of a read; the text always ends inside the buffer.
__attribute__((format(printf, 2, 3))) void Answer(void* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(static_cast<char*>(buffer), kConfLibValueSize, format, args);
    va_end(args);
}

// The first card with the headset's USB id that opens, looked up anew for every request.
std::unique_ptr<MixerCard> OpenHeadset(Mixer& mixer) {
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
    const double c = std::clamp(static_cast<double>(db) * 100.0, -1e9, 1e9);
    centi = static_cast<long>(std::lround(c));
    return true;
}

}  // namespace

int MixerConfLib::GetDeviceCount(int flow, int* count) {
    if (!count || (flow != kConfLibFlowOutput && flow != kConfLibFlowInput)) {
        return kBadRequest;
    }
    *count = 1;
    return 0;
}

int MixerConfLib::GetDeviceById(int flow, int index, ConfLibDeviceInfo* info) {
    if (!info || index != 0 || (flow != kConfLibFlowOutput && flow != kConfLibFlowInput)) {
        return kBadRequest;
    }
    *info = flow == kConfLibFlowOutput ? kOutputDevice : kInputDevice;
    return 0;
}

int MixerConfLib::PropertyControl(ConfLibDeviceInfo device, const wchar_t* name, void** value,
                                  void** extra, int set) {
    if (!name || !value || !*value) {
        return kBadRequest;
    }
    const bool output = SameDevice(device, kOutputDevice);
    if (!output && !SameDevice(device, kInputDevice)) {
        return kBadRequest;
    }
    if (std::wcscmp(name, L"GetSupportFeature") == 0) {
        if (set) {
            return kUnsupported;
        }
        Answer(*value, "%s", kFeatureText);
        return 0;
    }
    const PropertyMap* property = output ? nullptr : FindProperty(name);
    if (!property) {
        return kUnsupported;
    }
    const bool readOnly = property->kind == Kind::MaxDb || property->kind == Kind::MinDb ||
                          property->kind == Kind::StepDb;
    if (set && readOnly) {
        return kUnsupported;
    }
    int channel = -1;
    if (extra && *extra) {
        std::memcpy(&channel, *extra, sizeof channel);
    }
    if (channel < -1 || channel > 1) {
        return kBadRequest;
    }

    std::unique_ptr<MixerCard> card = OpenHeadset(mixer_);
    if (!card) {
        return kNoHeadset;
    }
    const MixerControl control =
        property->kind == Kind::Mute
            ? (property->monitor ? MixerControl::MonitorSwitch : MixerControl::CaptureSwitch)
            : (property->monitor ? MixerControl::MonitorVolume : MixerControl::CaptureVolume);
    const int channels = card->Channels(control);
    if (!card->Has(control) || channels <= 0 || channel >= channels) {
        return kNoControl;
    }
    const int first = channel < 0 ? 0 : channel;
    const int last = channel < 0 ? channels - 1 : channel;

    switch (property->kind) {
        case Kind::Mute: {
            if (set) {
                int mute = 0;
                std::memcpy(&mute, *value, sizeof mute);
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
                const long raw = min + std::lround(s * static_cast<double>(max - min));
                return card->SetRaw(control, channel, raw) ? 0 : kMixerFailed;
            }
            long loudest = LONG_MIN;
            for (int c = first; c <= last; ++c) {
                long raw = 0;
                if (!card->GetRaw(control, c, raw)) {
                    return kMixerFailed;
                }
                loudest = std::max(loudest, raw);
            }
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
                const double step = max > min ? static_cast<double>(maxDb - minDb) / 100.0 /
                                                    static_cast<double>(max - min)
                                              : 0.0;
                Answer(*value, "%.4f", step);
            }
            return 0;
        }
    }
    return kUnsupported;
}

}  // namespace audio
