// The tests' build of the shipped audio configuration library: the same entry points over the
// simulated sound cards instead of ALSA.
#include "platform/audio/conflib/EntryPoints.h"
#include "sim/soundcard/SimSoundCard.h"

namespace audio {

Mixer& ConfLibMixer() {
    static sim::SimMixer mixer;
    return mixer;
}

}  // namespace audio
