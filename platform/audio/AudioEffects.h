// The headset's sound effects as the audio configuration library sees them: a ten-band equaliser
// in front of the headset's playback and a voice changer (a pitch shift) behind its microphone.
// The desktop's audio server does the work (platform/audio/pipewire); the library asks through
// this interface and answers its properties from it. Header only, so the library needs nothing
// else of the implementation, which it loads at run time (a machine without the audio server's
// client library still gets the microphone and monitor controls).
//
// Every call answers 0 on success or one of the failure results below; a call that fails changes
// nothing, but for a setting made while the server is away: it fails, and is kept for when the
// server comes back. Reads answer what was set, not what the server happens to run.
#pragma once

namespace audio {

inline constexpr int kEqualiserBands = 10;
// Band gains in dB, the range of the equaliser page's sliders.
inline constexpr int kEqualiserMinGain = -20;
inline constexpr int kEqualiserMaxGain = 20;
// Voices of the voice changer, numbered as the library's "MagicVoice_Selection" property.
inline constexpr int kVoiceCount = 4;

class AudioEffects {
public:
    static constexpr int kBadValue = 1;    // a band, gain or voice out of range
    static constexpr int kNoServer = 2;    // the audio server is not reachable
    static constexpr int kNoHeadset = 3;   // the server lists no headset sink (or source)
    static constexpr int kNoPlugin = 4;    // the voice changer's pitch plugin is not installed
    static constexpr int kNotStarted = 5;  // Start() was not called

    virtual ~AudioEffects() = default;

    // Connects to the server (bounded wait) and undoes what a program that ended without
    // cleaning up left behind. Restarts when called again.
    virtual int Start() = 0;
    // Removes every filter, gives the default output back and disconnects.
    virtual void Stop() = 0;

    virtual int SetEqualiserEnabled(bool on) = 0;
    virtual int EqualiserEnabled(bool& on) = 0;
    virtual int SetEqualiserBand(int band, int gainDb) = 0;
    virtual int EqualiserBand(int band, int& gainDb) = 0;

    // Whether the voice changer can work here: the server is reachable and the pitch plugin is
    // installed.
    virtual bool VoiceChangerAvailable() = 0;
    virtual int SetVoiceChangerEnabled(bool on) = 0;
    virtual int VoiceChangerEnabled(bool& on) = 0;
    virtual int SetVoice(int voice) = 0;
    virtual int Voice(int& voice) = 0;
};

// The effects library, loaded from the folder of the audio configuration library.
inline constexpr const char* kEffectsLibraryName = "osConfLibPipeWire.so";
// The name of the function the effects library exports: AudioEffects* (void), an object that lives
// as long as the process.
inline constexpr const char* kAudioEffectsEntry = "KorvaneAudioEffects";
typedef AudioEffects* (*AudioEffectsEntryFn)();

}  // namespace audio
