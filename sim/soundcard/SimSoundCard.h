// Simulated sound cards for the audio layer's mixer (platform/audio/Mixer.h): a USB headset's
// microphone controls (capture switch and volume, and optionally the monitor switch and volume)
// that tests plug and unplug while the audio configuration library runs, and read back after it
// wrote them.
//
// The cards live in one process-wide registry (SimSoundCards). This unit is a shared library so
// that a test program and the build of the audio configuration library it loads share the one
// registry. Volumes are raw steps with a dB value linear over the steps. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/Mixer.h"

namespace sim {

struct SimMixerControlSpec {
    bool present = true;
    int channels = 1;
    long rawMin = 0;
    long rawMax = 0;
    long dbMin = 0;  // 1/100 dB at rawMin
    long dbMax = 0;  // 1/100 dB at rawMax
};

struct SimSoundCardSpec {
    std::uint16_t usbVendor = 0x0C76;
    std::uint16_t usbProduct = 0x1630;
    std::string name = "USB PnP Sound Device";
    SimMixerControlSpec captureSwitch;
    SimMixerControlSpec captureVolume;
    SimMixerControlSpec monitorSwitch;
    SimMixerControlSpec monitorVolume;

    // The headset: a mono microphone of 0..62 steps from -12 to +18.75 dB (0.5 dB a step) and,
    // with the monitor, a mono microphone playback of 0..31 steps from -23 to +8 dB.
    static SimSoundCardSpec UsbHeadset(bool withMonitor = true);
};

class SimSoundCard {
public:
    explicit SimSoundCard(SimSoundCardSpec shape);

    const SimSoundCardSpec& Shape() const { return shape_; }

    // ---- what the host set (tests) ----
    bool Switch(audio::MixerControl control, int channel = 0) const;
    long Raw(audio::MixerControl control, int channel = 0) const;
    // Edits as another program would; the value is clamped to the range.
    void SetSwitchState(audio::MixerControl control, int channel, bool on);
    void SetRawState(audio::MixerControl control, int channel, long raw);
    // Number of writes the host made to the card's controls.
    int Writes() const;
    // While set, every read and write of the card's controls fails.
    void SetFailing(bool failing);

    // ---- the mixer's side ----
    bool Has(audio::MixerControl control) const;
    int Channels(audio::MixerControl control) const;
    bool GetSwitch(audio::MixerControl control, int channel, bool& on) const;
    bool SetSwitch(audio::MixerControl control, int channel, bool on);
    bool GetRawRange(audio::MixerControl control, long& min, long& max) const;
    bool GetRaw(audio::MixerControl control, int channel, long& value) const;
    bool SetRaw(audio::MixerControl control, int channel, long value);
    bool GetDbRange(audio::MixerControl control, long& min, long& max) const;
    bool GetDb(audio::MixerControl control, int channel, long& centiDb) const;
    bool SetDb(audio::MixerControl control, int channel, long centiDb);

private:
    struct Control {
        SimMixerControlSpec shape;
        std::vector<long> values;  // raw steps, or 0/1 for a switch
    };
    const Control* Find(audio::MixerControl control, int channel, bool anyChannel) const;
    Control* Find(audio::MixerControl control, int channel, bool anyChannel);
    long DbOf(const Control& c, long raw) const;

    SimSoundCardSpec shape_;
    mutable std::mutex mutex_;
    Control controls_[4];
    int writes_ = 0;
    bool failing_ = false;
};

// The plugged cards, numbered from 0 in plug order (a number freed by an unplug is reused).
class SimSoundCards {
public:
    static int Plug(const std::shared_ptr<SimSoundCard>& card);  // the card's number
    static bool Unplug(const std::shared_ptr<SimSoundCard>& card);
    static void UnplugAll();
    static std::vector<std::pair<int, std::shared_ptr<SimSoundCard>>> Plugged();
};

// The mixer over the plugged simulated cards.
class SimMixer : public audio::Mixer {
public:
    std::vector<audio::MixerCardInfo> Cards() override;
    std::unique_ptr<audio::MixerCard> Open(const audio::MixerCardInfo& card) override;
};

}  // namespace sim
