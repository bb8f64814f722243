// The eleven exported entry points of the audio configuration library, carried by one
// MixerConfLib over the mixer the build links in: each build of the library defines ConfLibMixer
// once (the shipped library over ALSA, the tests' build over the simulated cards). No exception
// crosses the library's boundary: an entry point that meets one fails.
#pragma once

#include "platform/audio/Mixer.h"

namespace audio {

// The mixer every entry point works on (defined by the backend the library is built with).
Mixer& ConfLibMixer();

}  // namespace audio
