// The audio configuration library that ships with the program, as a class over a mixer: the
// headset's microphone and monitor settings on the sound card whose USB id is the headset's.
//
// Promises:
// - One output device (id 1, type 1, state 1) and one input device (id 2, type 2, state 1) are
//   always listed; the card behind them is looked up at every request, so a headset plugged
//   after the start-up works and one unplugged makes its requests fail.
// - On the input device: "MuteControl" and "VolumeScalarControl" / "VolumeControl" are the
//   capture switch and volume; "AAMuteControl" and "AAVolumeScalarControl" / "AAVolumeControl"
//   the monitor switch and volume; "Get[AA]MaxVol", "Get[AA]MinVol" and "Get[AA]VolStep" their
//   dB range and step (read only). Scalars are linear over the raw range, dB come from the mixer.
//   The extra channel -1 (or none) means every channel, 0 or 1 one channel; a read of every
//   channel gives the loudest one, a mute read is 1 only when every channel is off.
// - With effects (the desktop's audio server, AudioEffects.h): on the output device
//   "Enable_EQ_GFX" (0 off, anything else on) and "EQ_Slider1" to "EQ_Slider10" (a band's gain in
//   dB, -20 to 20); on the input device "Enable_MAGICVOICE" and "MagicVoice_Selection" (voice
//   0-3). Reads answer what was set. Without effects, or when they cannot work (no server, no
//   headset sink or source, no pitch plugin), these fail as every property not named here does
//   (surround, reverb, noise reduction, echo).
// - "GetSupportFeature" answers seven fields; the first has the voice-changer bit set when the
//   effects say the voice changer can work.
// - Read texts are NUL-terminated within kConfLibValueSize bytes.
#pragma once

#include <cstdint>

#include "platform/audio/AudioEffects.h"
#include "platform/audio/ConfLibApi.h"
#include "platform/audio/Mixer.h"

namespace audio {

inline constexpr std::uint16_t kHeadsetUsbVendor = 0x0C76;
inline constexpr std::uint16_t kHeadsetUsbProduct = 0x1630;

class MixerConfLib {
public:
    // Failure results.
    static constexpr int kBadRequest = 1;   // null pointers, unknown device, flow or channel
    static constexpr int kUnsupported = 2;  // a property this library does not carry
    static constexpr int kNoHeadset = 3;    // no card with the headset's USB id
    static constexpr int kNoControl = 4;    // the card lacks the control (e.g. no monitor)
    static constexpr int kMixerFailed = 5;  // the mixer refused the read or write

    static constexpr ConfLibDeviceInfo kOutputDevice{1, 1, 0, 1};
    static constexpr ConfLibDeviceInfo kInputDevice{2, 2, 0, 1};
    static constexpr const char* kFeatureText = "0,0,0,0,0,0,0";
    static constexpr const char* kVoiceChangerFeatureText = "131072,0,0,0,0,0,0";

    // effects may be null (no audio server client library): those properties then fail.
    explicit MixerConfLib(Mixer& mixer, AudioEffects* effects = nullptr)
        : mixer_(mixer), effects_(effects) {}

    // Starts the effects (their failure is not the library's: the mixer still works).
    int Init();
    int UnInit();
    int CreateDeviceList() { return 0; }
    int GetDeviceCount(int flow, int* count);
    int GetDeviceById(int flow, int index, ConfLibDeviceInfo* info);
    int PropertyControl(ConfLibDeviceInfo device, const wchar_t* name, void** value, void** extra,
                        int set);

private:
    // True when name is an effects property; result is then the request's result.
    bool EffectProperty(bool output, const wchar_t* name, void* value, int set, int& result);

    Mixer& mixer_;
    AudioEffects* effects_;
};

}  // namespace audio
