// The shipped library's mixer: the sound cards ALSA lists.
#include "platform/audio/alsa/AlsaMixer.h"
#include "platform/audio/conflib/EntryPoints.h"

namespace audio {

Mixer& ConfLibMixer() {
    static AlsaMixer mixer;
    return mixer;
}

}  // namespace audio
