// The effects library's one entry point: the process's effects object, which the audio
// configuration library looks up by name after loading the library.
#include "platform/audio/pipewire/PwEffects.h"

// One object for the process's life, whose destruction at exit gives everything back.
extern "C" __attribute__((visibility("default"))) audio::AudioEffects* KorvaneAudioEffects() {
    static audio::pw::PipeWireEffects effects;
    return &effects;
}
