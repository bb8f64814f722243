/*
 * Implements Mixer over ALSA's simple-mixer API. Cards walks the sound cards with snd_card_next
 * and reads the USB ids from /proc. Open attaches a mixer to "hw:N", loads its elements and wraps
 * the handle in AlsaCard, which owns it and closes it on destruction. On construction AlsaCard
 * picks one element per MixerControl by name preference, and reuses the volume element as the
 * switch when it has one. Capture controls use the capture half of each ALSA call pair, and
 * monitor controls the playback half. Channel numbers are cast straight to ALSA channel ids.
 */
#include "platform/audio/alsa/AlsaMixer.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace audio {

namespace {

// "0c76:1630" from /proc/asound/cardN/usbid (present only for USB cards).
bool ReadUsbId(int card, std::uint16_t& vendor, std::uint16_t& product) {
    // This file exists only for USB cards. For any other card the function returns false and the
    // ids stay 0.
    std::ifstream in("/proc/asound/card" + std::to_string(card) + "/usbid");
    std::string line;
    if (!in || !std::getline(in, line)) {
        return false;
    }
    unsigned v = 0;
    unsigned p = 0;
    // Each %4x reads up to four hex digits. For example, "1234:abcd" gives vendor 0x1234 and
    // product 0xabcd.
    if (std::sscanf(line.c_str(), "%4x:%4x", &v, &p) != 2) {
        return false;
    }
    vendor = static_cast<std::uint16_t>(v);
    product = static_cast<std::uint16_t>(p);
    return true;
}

bool IsCapture(MixerControl c) {
    return c == MixerControl::CaptureSwitch || c == MixerControl::CaptureVolume;
}

class AlsaCard : public MixerCard {
public:
    // Takes ownership of an opened and loaded mixer handle, and chooses the four elements once,
    // here.
    explicit AlsaCard(snd_mixer_t* mixer) : mixer_(mixer) { FindElements(); }
    ~AlsaCard() override { snd_mixer_close(mixer_); }

    bool Has(MixerControl c) const override { return Element(c) != nullptr; }

    int Channels(MixerControl c) const override {
        snd_mixer_elem_t* e = Element(c);
        if (!e) {
            return 0;
        }
        const bool capture = IsCapture(c);
        // A mono element counts as 1 channel. Otherwise the loop counts consecutive channel ids
        // from 0 until the first one the element lacks, so a stereo element gives 2.
        if (capture ? snd_mixer_selem_is_capture_mono(e) : snd_mixer_selem_is_playback_mono(e)) {
            return 1;
        }
        int n = 0;
        while (n <= SND_MIXER_SCHN_LAST &&
               (capture ? snd_mixer_selem_has_capture_channel(e, Channel(n))
                        : snd_mixer_selem_has_playback_channel(e, Channel(n)))) {
            ++n;
        }
        return n;
    }

    bool GetSwitch(MixerControl c, int channel, bool& on) override {
        snd_mixer_elem_t* e = Element(c);
        // Reads need a channel between 0 and Channels(c) - 1.
        if (!e || channel < 0 || channel >= Channels(c)) {
            return false;
        }
        int v = 0;
        const int r = IsCapture(c) ? snd_mixer_selem_get_capture_switch(e, Channel(channel), &v)
                                   : snd_mixer_selem_get_playback_switch(e, Channel(channel), &v);
        on = v != 0;
        return r == 0;
    }

    bool SetSwitch(MixerControl c, int channel, bool on) override {
        snd_mixer_elem_t* e = Element(c);
        // Writes accept a negative channel and apply it to every channel through the _all calls.
        if (!e || channel >= Channels(c)) {
            return false;
        }
        const int v = on ? 1 : 0;
        if (channel < 0) {
            return (IsCapture(c) ? snd_mixer_selem_set_capture_switch_all(e, v)
                                 : snd_mixer_selem_set_playback_switch_all(e, v)) == 0;
        }
        return (IsCapture(c) ? snd_mixer_selem_set_capture_switch(e, Channel(channel), v)
                             : snd_mixer_selem_set_playback_switch(e, Channel(channel), v)) == 0;
    }

    bool GetRawRange(MixerControl c, long& min, long& max) override {
        snd_mixer_elem_t* e = Element(c);
        if (!e) {
            return false;
        }
        return (IsCapture(c) ? snd_mixer_selem_get_capture_volume_range(e, &min, &max)
                             : snd_mixer_selem_get_playback_volume_range(e, &min, &max)) == 0;
    }

    bool GetRaw(MixerControl c, int channel, long& value) override {
        snd_mixer_elem_t* e = Element(c);
        if (!e || channel < 0 || channel >= Channels(c)) {
            return false;
        }
        return (IsCapture(c)
                    ? snd_mixer_selem_get_capture_volume(e, Channel(channel), &value)
                    : snd_mixer_selem_get_playback_volume(e, Channel(channel), &value)) == 0;
    }

    bool SetRaw(MixerControl c, int channel, long value) override {
        snd_mixer_elem_t* e = Element(c);
        if (!e || channel >= Channels(c)) {
            return false;
        }
        if (channel < 0) {
            return (IsCapture(c) ? snd_mixer_selem_set_capture_volume_all(e, value)
                                 : snd_mixer_selem_set_playback_volume_all(e, value)) == 0;
        }
        return (IsCapture(c)
                    ? snd_mixer_selem_set_capture_volume(e, Channel(channel), value)
                    : snd_mixer_selem_set_playback_volume(e, Channel(channel), value)) == 0;
    }

    bool GetDbRange(MixerControl c, long& min, long& max) override {
        snd_mixer_elem_t* e = Element(c);
        if (!e) {
            return false;
        }
        return (IsCapture(c) ? snd_mixer_selem_get_capture_dB_range(e, &min, &max)
                             : snd_mixer_selem_get_playback_dB_range(e, &min, &max)) == 0;
    }

    bool GetDb(MixerControl c, int channel, long& centiDb) override {
        snd_mixer_elem_t* e = Element(c);
        if (!e || channel < 0 || channel >= Channels(c)) {
            return false;
        }
        return (IsCapture(c) ? snd_mixer_selem_get_capture_dB(e, Channel(channel), &centiDb)
                             : snd_mixer_selem_get_playback_dB(e, Channel(channel), &centiDb)) == 0;
    }

    bool SetDb(MixerControl c, int channel, long centiDb) override {
        snd_mixer_elem_t* e = Element(c);
        if (!e || channel >= Channels(c)) {
            return false;
        }
        // The raw step nearest the level: ALSA rounds one way or the other, so ask both.
        long down = 0;
        long up = 0;
        const bool capture = IsCapture(c);
        // Direction -1 asks for the step at or below the level, and direction 1 for the step at or
        // above it.
        const int r1 = capture ? snd_mixer_selem_ask_capture_dB_vol(e, centiDb, -1, &down)
                               : snd_mixer_selem_ask_playback_dB_vol(e, centiDb, -1, &down);
        const int r2 = capture ? snd_mixer_selem_ask_capture_dB_vol(e, centiDb, 1, &up)
                               : snd_mixer_selem_ask_playback_dB_vol(e, centiDb, 1, &up);
        if (r1 != 0 && r2 != 0) {
            return false;
        }
        // Starts from the downward step when that query succeeded, else the upward one.
        long raw = r1 == 0 ? down : up;
        // When both steps exist and differ, the one whose dB is closer to the request wins. For
        // example, with steps at -600 and -300 and a request of -400, the distances are 200 and
        // 100, so up is chosen. A tie keeps down.
        if (r1 == 0 && r2 == 0 && up != down) {
            long dbDown = 0;
            long dbUp = 0;
            const bool ok =
                (capture ? snd_mixer_selem_ask_capture_vol_dB(e, down, &dbDown)
                         : snd_mixer_selem_ask_playback_vol_dB(e, down, &dbDown)) == 0 &&
                (capture ? snd_mixer_selem_ask_capture_vol_dB(e, up, &dbUp)
                         : snd_mixer_selem_ask_playback_vol_dB(e, up, &dbUp)) == 0;
            if (ok && std::labs(dbUp - centiDb) < std::labs(centiDb - dbDown)) {
                raw = up;
            }
        }
        // SetRaw applies the same channel rule, including negative meaning all channels.
        return SetRaw(c, channel, raw);
    }

private:
    static snd_mixer_selem_channel_id_t Channel(int n) {
        return static_cast<snd_mixer_selem_channel_id_t>(n);
    }

    snd_mixer_elem_t* Element(MixerControl c) const {
        switch (c) {
            case MixerControl::CaptureSwitch:
                return captureSwitch_;
            case MixerControl::CaptureVolume:
                return captureVolume_;
            case MixerControl::MonitorSwitch:
                return monitorSwitch_;
            case MixerControl::MonitorVolume:
                return monitorVolume_;
        }
        // Reached only for a value outside the enum's four members.
        return nullptr;
    }

    // The first active element that passes the test, by name preference.
    template <typename Test>
    snd_mixer_elem_t* Find(Test has, std::initializer_list<const char*> names, bool anyMic,
                           bool anyAtAll) const {
        // Names form the outer loop, so an exact "Mic" anywhere beats an earlier exact "Capture".
        // Names are compared exactly.
        for (const char* want : names) {
            for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e;
                 e = snd_mixer_elem_next(e)) {
                if (snd_mixer_selem_is_active(e) && has(e) &&
                    std::string(snd_mixer_selem_get_name(e)) == want) {
                    return e;
                }
            }
        }
        // The fallback is used only when no preferred name matched. anyAtAll takes the first
        // passing element. anyMic takes the first whose name contains "Mic". With both false, the
        // result is null.
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e; e = snd_mixer_elem_next(e)) {
            if (!snd_mixer_selem_is_active(e) || !has(e)) {
                continue;
            }
            if (anyAtAll || (anyMic && std::string(snd_mixer_selem_get_name(e)).find("Mic") !=
                                           std::string::npos)) {
                return e;
            }
        }
        return nullptr;
    }

    void FindElements() {
        // Capture volume tries the element named "Mic", then "Capture", then any active element
        // with a capture volume.
        captureVolume_ =
            Find([](snd_mixer_elem_t* e) { return snd_mixer_selem_has_capture_volume(e); },
                 {"Mic", "Capture"}, false, true);
        // Using the same element when it has a switch keeps mute and volume on one control.
        captureSwitch_ =
            captureVolume_ && snd_mixer_selem_has_capture_switch(captureVolume_)
                ? captureVolume_
                : Find([](snd_mixer_elem_t* e) { return snd_mixer_selem_has_capture_switch(e); },
                       {"Mic", "Capture"}, false, true);
        // The monitor search leaves anyAtAll off. A playback element is taken only when it is
        // named "Mic" or "Sidetone" or has "Mic" in its name, so a card with none of these gets no
        // monitor control.
        monitorVolume_ =
            Find([](snd_mixer_elem_t* e) { return snd_mixer_selem_has_playback_volume(e); },
                 {"Mic", "Sidetone"}, true, false);
        monitorSwitch_ =
            monitorVolume_ && snd_mixer_selem_has_playback_switch(monitorVolume_)
                ? monitorVolume_
                : Find([](snd_mixer_elem_t* e) { return snd_mixer_selem_has_playback_switch(e); },
                       {"Mic", "Sidetone"}, true, false);
    }

    snd_mixer_t* mixer_;
    snd_mixer_elem_t* captureSwitch_ = nullptr;
    snd_mixer_elem_t* captureVolume_ = nullptr;
    snd_mixer_elem_t* monitorSwitch_ = nullptr;
    snd_mixer_elem_t* monitorVolume_ = nullptr;
};

}  // namespace

std::vector<MixerCardInfo> AlsaMixer::Cards() {
    std::vector<MixerCardInfo> cards;
    int card = -1;
    // Starting from -1 yields the first card. snd_card_next sets -1 after the last card, which
    // ends the loop.
    while (snd_card_next(&card) == 0 && card >= 0) {
        MixerCardInfo info;
        info.index = card;
        // The result is ignored: a card that is not USB keeps vendor and product 0.
        ReadUsbId(card, info.usbVendor, info.usbProduct);
        char* name = nullptr;
        if (snd_card_get_name(card, &name) == 0 && name) {
            info.name = name;
            // snd_card_get_name allocates the string with malloc, so it is released with free.
            std::free(name);
        }
        cards.push_back(std::move(info));
    }
    return cards;
}

std::unique_ptr<MixerCard> AlsaMixer::Open(const MixerCardInfo& card) {
    // An index of -1 is MixerCardInfo's default and names no card.
    if (card.index < 0) {
        return nullptr;
    }
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) != 0) {
        return nullptr;
    }
    const std::string device = "hw:" + std::to_string(card.index);
    // Registering with null options sets up the simple-element layer, and load fills in the
    // elements. Any failure closes the handle before returning null.
    if (snd_mixer_attach(mixer, device.c_str()) != 0 ||
        snd_mixer_selem_register(mixer, nullptr, nullptr) != 0 || snd_mixer_load(mixer) != 0) {
        snd_mixer_close(mixer);
        return nullptr;
    }
    // Ownership of the handle passes to AlsaCard, which closes it in its destructor.
    return std::make_unique<AlsaCard>(mixer);
}

}  // namespace audio
