// The sound-card mixer as the headset's audio configuration library sees it: the cards present
// (with their USB ids) and, on one opened card, the four controls of a USB headset's microphone:
// its capture switch and volume and its monitor (the microphone mixed into the playback) switch
// and volume. Backends: ALSA (platform/audio/alsa) and the simulated cards of the tests
// (sim/soundcard). Header only, so a backend needs nothing else of the audio layer.
//
// Channels count from 0; channel -1 in a write means every channel of the control. Switches are
// "on" when sound passes (not muted). Volumes are raw steps over the control's range, or 1/100 dB.
// Every call answers false when the card is gone or the control or channel does not exist.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio {

enum class MixerControl { CaptureSwitch, CaptureVolume, MonitorSwitch, MonitorVolume };

struct MixerCardInfo {
    int index = -1;               // the card's number
    std::uint16_t usbVendor = 0;  // 0 for a card that is not a USB device
    std::uint16_t usbProduct = 0;
    std::string name;
};

class MixerCard {
public:
    virtual ~MixerCard() = default;

    virtual bool Has(MixerControl control) const = 0;
    // Number of channels of the control (0 when it is missing).
    virtual int Channels(MixerControl control) const = 0;

    virtual bool GetSwitch(MixerControl control, int channel, bool& on) = 0;
    virtual bool SetSwitch(MixerControl control, int channel, bool on) = 0;

    virtual bool GetRawRange(MixerControl control, long& min, long& max) = 0;
    virtual bool GetRaw(MixerControl control, int channel, long& value) = 0;
    virtual bool SetRaw(MixerControl control, int channel, long value) = 0;

    virtual bool GetDbRange(MixerControl control, long& minCentiDb, long& maxCentiDb) = 0;
    virtual bool GetDb(MixerControl control, int channel, long& centiDb) = 0;
    // Sets the step nearest to the level (clamped to the range).
    virtual bool SetDb(MixerControl control, int channel, long centiDb) = 0;
};

class Mixer {
public:
    virtual ~Mixer() = default;
    // The cards present now, in card-number order.
    virtual std::vector<MixerCardInfo> Cards() = 0;
    // Opens a card listed by Cards(); null when it is gone or cannot be opened.
    virtual std::unique_ptr<MixerCard> Open(const MixerCardInfo& card) = 0;
};

}  // namespace audio
