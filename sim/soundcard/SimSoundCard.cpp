/*
 * Simulates sound cards whose four mixer controls hold per-channel integer values under one mutex,
 * and offers them to the audio layer through a process-wide registry of numbered cards. The
 * constructor seeds each present control from its spec. The mixer-side calls go through Find,
 * which turns away absent controls, channels out of range and a card set failing, while the
 * test-side accessors read and write the values directly. Mixer-side setters clamp to the raw
 * range and count writes, and dB values are interpolated linearly over the raw steps. SimMixer
 * lists the registered cards and opens SimMixerCard handles that recheck registration on every
 * call, so an unplugged card answers false or zero.
 */
#include "sim/soundcard/SimSoundCard.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace sim {

using audio::MixerControl;

// Each control is given as {present, channels, rawMin, rawMax, dbMin, dbMax}, with dB in
// hundredths. Without the monitor both monitor controls are absent, so Has reports false for them
// and every mixer-side call on them fails, although their ranges are still filled.
SimSoundCardSpec SimSoundCardSpec::UsbHeadset(bool withMonitor) {
    SimSoundCardSpec s;
    s.captureSwitch = {true, 1, 0, 1, 0, 0};
    s.captureVolume = {true, 1, 0, 62, -1200, 1875};
    s.monitorSwitch = {withMonitor, 1, 0, 1, 0, 0};
    s.monitorVolume = {withMonitor, 1, 0, 31, -2300, 800};
    return s;
}

// Find indexes controls_ by the MixerControl value, so the order of this array decides which spec
// each control value reaches.
SimSoundCard::SimSoundCard(SimSoundCardSpec shape) : shape_(std::move(shape)) {
    const SimMixerControlSpec* specs[4] = {&shape_.captureSwitch, &shape_.captureVolume,
                                           &shape_.monitorSwitch, &shape_.monitorVolume};
    for (int i = 0; i < 4; ++i) {
        controls_[i].shape = *specs[i];
        if (controls_[i].shape.present) {
            // Switches start on, volumes at the middle of their range.
            const bool isSwitch = i == 0 || i == 2;
            // Example: capture volume 0..62 starts at 31, and monitor volume 0..31 starts at 15
            // after integer division. An absent control keeps an empty values vector, so Channels
            // reports 0 and every per-channel check fails; a negative channel count is treated as
            // 0.
            const long start =
                isSwitch ? 1 : specs[i]->rawMin + (specs[i]->rawMax - specs[i]->rawMin) / 2;
            controls_[i].values.assign(static_cast<std::size_t>(std::max(0, specs[i]->channels)),
                                       start);
        }
    }
}

// Callers must hold mutex_. A channel of -1, meaning every channel, is accepted only when
// anyChannel is set: with one channel, 0 passes, 1 fails and -1 passes only for the setters. A
// failing card makes every lookup fail, even for present controls.
const SimSoundCard::Control* SimSoundCard::Find(MixerControl control, int channel,
                                                bool anyChannel) const {
    const Control& c = controls_[static_cast<int>(control)];
    if (!c.shape.present || failing_) {
        return nullptr;
    }
    const int n = static_cast<int>(c.values.size());
    if (channel >= n || channel < (anyChannel ? -1 : 0)) {
        return nullptr;
    }
    return &c;
}

// Reuses the const lookup; the returned pointer points into this object's own non-const controls_,
// so writing through it is allowed.
SimSoundCard::Control* SimSoundCard::Find(MixerControl control, int channel, bool anyChannel) {
    return const_cast<Control*>(std::as_const(*this).Find(control, channel, anyChannel));
}

// Linear over the steps with integer division, which truncates toward zero. Example for capture
// volume at raw 31: -1200 + 31 * 3075 / 62 = -1200 + 1537 = 337. A zero or inverted raw range
// gives dbMin for any raw value.
long SimSoundCard::DbOf(const Control& c, long raw) const {
    const long span = c.shape.rawMax - c.shape.rawMin;
    if (span <= 0) {
        return c.shape.dbMin;
    }
    return c.shape.dbMin + (raw - c.shape.rawMin) * (c.shape.dbMax - c.shape.dbMin) / span;
}

// Test-side reads ignore failing_ and presence; a channel the control does not have reads as off.
bool SimSoundCard::Switch(MixerControl control, int channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Control& c = controls_[static_cast<int>(control)];
    return channel >= 0 && channel < static_cast<int>(c.values.size()) && c.values[channel] != 0;
}

// A channel the control does not have, including any channel of an absent control, reads as -1.
long SimSoundCard::Raw(MixerControl control, int channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Control& c = controls_[static_cast<int>(control)];
    return channel >= 0 && channel < static_cast<int>(c.values.size()) ? c.values[channel] : -1;
}

// Sets state as another program would: no write is counted, failing_ is ignored and a bad channel
// is dropped silently.
void SimSoundCard::SetSwitchState(MixerControl control, int channel, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    Control& c = controls_[static_cast<int>(control)];
    if (channel >= 0 && channel < static_cast<int>(c.values.size())) {
        c.values[channel] = on ? 1 : 0;
    }
}

// Out-of-range values land on the nearest end; 100 on the 0..62 capture volume stores 62.
void SimSoundCard::SetRawState(MixerControl control, int channel, long raw) {
    std::lock_guard<std::mutex> lock(mutex_);
    Control& c = controls_[static_cast<int>(control)];
    if (channel >= 0 && channel < static_cast<int>(c.values.size())) {
        c.values[channel] = std::clamp(raw, c.shape.rawMin, c.shape.rawMax);
    }
}

// Counts successful mixer-side SetSwitch and SetRaw calls, SetDb included because it ends in
// SetRaw. One call that sets every channel counts once, and the test-side setters never count.
int SimSoundCard::Writes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

void SimSoundCard::SetFailing(bool failing) {
    std::lock_guard<std::mutex> lock(mutex_);
    failing_ = failing;
}

bool SimSoundCard::Has(MixerControl control) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return controls_[static_cast<int>(control)].shape.present;
}

int SimSoundCard::Channels(MixerControl control) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(controls_[static_cast<int>(control)].values.size());
}

// On failure the out-parameter is left unchanged, so callers must check the result before using
// it.
bool SimSoundCard::GetSwitch(MixerControl control, int channel, bool& on) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Control* c = Find(control, channel, false);
    if (!c) {
        return false;
    }
    on = c->values[channel] != 0;
    return true;
}

// Channel -1 writes the value to every channel of the control.
bool SimSoundCard::SetSwitch(MixerControl control, int channel, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    Control* c = Find(control, channel, true);
    if (!c) {
        return false;
    }
    for (std::size_t i = 0; i < c->values.size(); ++i) {
        if (channel < 0 || static_cast<int>(i) == channel) {
            c->values[i] = on ? 1 : 0;
        }
    }
    ++writes_;
    return true;
}

// Presence is checked through channel 0, so a present control with zero channels reports no range.
bool SimSoundCard::GetRawRange(MixerControl control, long& min, long& max) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Control* c = Find(control, 0, false);
    if (!c) {
        return false;
    }
    min = c->shape.rawMin;
    max = c->shape.rawMax;
    return true;
}

bool SimSoundCard::GetRaw(MixerControl control, int channel, long& value) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Control* c = Find(control, channel, false);
    if (!c) {
        return false;
    }
    value = c->values[channel];
    return true;
}

// The value is clamped once and then written to the chosen channel, or to all channels for -1.
bool SimSoundCard::SetRaw(MixerControl control, int channel, long value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Control* c = Find(control, channel, true);
    if (!c) {
        return false;
    }
    const long raw = std::clamp(value, c->shape.rawMin, c->shape.rawMax);
    for (std::size_t i = 0; i < c->values.size(); ++i) {
        if (channel < 0 || static_cast<int>(i) == channel) {
            c->values[i] = raw;
        }
    }
    ++writes_;
    return true;
}

bool SimSoundCard::GetDbRange(MixerControl control, long& min, long& max) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Control* c = Find(control, 0, false);
    if (!c) {
        return false;
    }
    min = c->shape.dbMin;
    max = c->shape.dbMax;
    return true;
}

// The stored raw step is converted through DbOf, so the dB read back is the step's value, not
// whatever SetDb was given.
bool SimSoundCard::GetDb(MixerControl control, int channel, long& centiDb) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Control* c = Find(control, channel, false);
    if (!c) {
        return false;
    }
    centiDb = DbOf(*c, c->values[channel]);
    return true;
}

// The raw step is worked out under the lock, which is then released because SetRaw takes the same
// non-recursive mutex. SetRaw looks the control up again, so a card set failing in between still
// fails the call.
bool SimSoundCard::SetDb(MixerControl control, int channel, long centiDb) {
    long raw = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Control* c = Find(control, channel, true);
        if (!c) {
            return false;
        }
        // The nearest step.
        const long span = c->shape.rawMax - c->shape.rawMin;
        const long dbSpan = c->shape.dbMax - c->shape.dbMin;
        if (span > 0 && dbSpan != 0) {
            // Example, capture volume set to 0 dB: (0 + 1200) * 62 / 3075 = 24.19, rounded to step
            // 24, which GetDb then reports as -10. Requests beyond either end clamp to step 0 or
            // to the top step.
            const double steps = static_cast<double>(centiDb - c->shape.dbMin) *
                                 static_cast<double>(span) / static_cast<double>(dbSpan);
            raw = c->shape.rawMin + std::lround(std::clamp(steps, 0.0, static_cast<double>(span)));
        } else {
            // A control with no raw span or no dB span can only be set to its lowest step.
            raw = c->shape.rawMin;
        }
    }
    return SetRaw(control, channel, raw);
}

// ---- registry ----

namespace {

std::mutex g_registryMutex;
// Allocated once and never deleted, so the map is never destroyed, even while other statics are
// torn down at exit. The map keeps the cards ordered by number.
std::map<int, std::shared_ptr<SimSoundCard>>& Registry() {
    static auto* cards = new std::map<int, std::shared_ptr<SimSoundCard>>();
    return *cards;
}

// Holds its card by shared pointer, so the card outlives an unplug while the handle exists, and
// each call first checks that the card is still registered. Plugged releases the registry lock
// before the card's own mutex is taken, so the two locks are never held together here.
class SimMixerCard : public audio::MixerCard {
public:
    explicit SimMixerCard(std::shared_ptr<SimSoundCard> card) : card_(std::move(card)) {}

    bool Has(MixerControl c) const override { return Plugged() && card_->Has(c); }
    int Channels(MixerControl c) const override { return Plugged() ? card_->Channels(c) : 0; }
    bool GetSwitch(MixerControl c, int ch, bool& on) override {
        return Plugged() && card_->GetSwitch(c, ch, on);
    }
    bool SetSwitch(MixerControl c, int ch, bool on) override {
        return Plugged() && card_->SetSwitch(c, ch, on);
    }
    bool GetRawRange(MixerControl c, long& min, long& max) override {
        return Plugged() && card_->GetRawRange(c, min, max);
    }
    bool GetRaw(MixerControl c, int ch, long& v) override {
        return Plugged() && card_->GetRaw(c, ch, v);
    }
    bool SetRaw(MixerControl c, int ch, long v) override {
        return Plugged() && card_->SetRaw(c, ch, v);
    }
    bool GetDbRange(MixerControl c, long& min, long& max) override {
        return Plugged() && card_->GetDbRange(c, min, max);
    }
    bool GetDb(MixerControl c, int ch, long& v) override {
        return Plugged() && card_->GetDb(c, ch, v);
    }
    bool SetDb(MixerControl c, int ch, long v) override {
        return Plugged() && card_->SetDb(c, ch, v);
    }

private:
    // A card unplugged while open answers nothing more.
    bool Plugged() const {
        // Compares by object identity, so plugging the same card again makes an old handle answer
        // again, even under a different number.
        std::lock_guard<std::mutex> lock(g_registryMutex);
        for (const auto& [index, card] : Registry()) {
            if (card == card_) {
                return true;
            }
        }
        return false;
    }
    std::shared_ptr<SimSoundCard> card_;
};

}  // namespace

// Plugging a card that is already registered returns its existing number. Otherwise the lowest
// free number is taken: with cards at 0 and 2, a new card gets 1.
int SimSoundCards::Plug(const std::shared_ptr<SimSoundCard>& card) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto& cards = Registry();
    for (const auto& [index, plugged] : cards) {
        if (plugged == card) {
            return index;
        }
    }
    int index = 0;
    while (cards.count(index)) {
        ++index;
    }
    cards[index] = card;
    return index;
}

// Returns false when the card is not registered; on success its number becomes free for the next
// plug.
bool SimSoundCards::Unplug(const std::shared_ptr<SimSoundCard>& card) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto& cards = Registry();
    for (auto it = cards.begin(); it != cards.end(); ++it) {
        if (it->second == card) {
            cards.erase(it);
            return true;
        }
    }
    return false;
}

// Open handles stay alive but from now on answer false or zero.
void SimSoundCards::UnplugAll() {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    Registry().clear();
}

// Returns a copy ordered by number, so callers iterate without holding the registry lock while
// cards may be plugged or unplugged meanwhile.
std::vector<std::pair<int, std::shared_ptr<SimSoundCard>>> SimSoundCards::Plugged() {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    return {Registry().begin(), Registry().end()};
}

std::vector<audio::MixerCardInfo> SimMixer::Cards() {
    std::vector<audio::MixerCardInfo> out;
    for (const auto& [index, card] : SimSoundCards::Plugged()) {
        audio::MixerCardInfo info;
        info.index = index;
        info.usbVendor = card->Shape().usbVendor;
        info.usbProduct = card->Shape().usbProduct;
        info.name = card->Shape().name;
        out.push_back(std::move(info));
    }
    return out;
}

// Matches by number against a fresh snapshot and returns null when no card holds the number. The
// handle is tied to the card object, not the number, so a later card given the same number is not
// reached through it.
std::unique_ptr<audio::MixerCard> SimMixer::Open(const audio::MixerCardInfo& info) {
    for (const auto& [index, card] : SimSoundCards::Plugged()) {
        if (index == info.index) {
            return std::make_unique<SimMixerCard>(card);
        }
    }
    return nullptr;
}

}  // namespace sim
