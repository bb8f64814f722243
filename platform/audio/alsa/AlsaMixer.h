// The mixer over ALSA: the cards ALSA lists (with the USB id that snd-usb-audio reports for
// them) and, on a card, the simple mixer elements of a USB headset's microphone. The capture
// controls are the "Mic" element's capture volume and switch (else those of "Capture", else of
// the first element that has them); the monitor controls are the playback volume and switch of
// the "Mic" element (else of "Sidetone", else of the first element whose name holds "Mic").
// Each Open makes a mixer handle of its own that the card closes.
#pragma once

#include "platform/audio/Mixer.h"

namespace audio {

class AlsaMixer : public Mixer {
public:
    std::vector<MixerCardInfo> Cards() override;
    std::unique_ptr<MixerCard> Open(const MixerCardInfo& card) override;
};

}  // namespace audio
