/*
 * Packs the program's page settings into the bytes the mouse takes and unpacks the bytes it
 * returns, mapping light modes through the caller's mode-code table both ways. ReadMousePage first
 * reads the active slot byte, uses it to find that slot's page, then decodes it. WriteMousePage
 * hands the encoded bytes to RunFramedWrite as its only step. No state is kept between calls.
 */
#include "devices/MousePage.h"

#include <algorithm>

#include "devices/ReceiverGate.h"

namespace devices {

namespace {

// Low byte first, the order of every 16-bit field of the page.
void PutWord(BYTE* at, WORD value) {
    at[0] = static_cast<BYTE>(value & 0xFF);
    at[1] = static_cast<BYTE>(value >> 8);
}

BYTE Clamp4(int value) {
    return static_cast<BYTE>(std::clamp(value, 0, kMouseHighestLevel));
}

}  // namespace

BYTE MouseModeCode(int mode, const std::vector<int>& modeCodes) {
    // Negative modes and user modes both travel as index 0. For example, with a table starting 5,
    // mode 12 sends 5, and with a two-entry table mode 3 sends 3 itself.
    const int index = mode >= kMouseUserModeFirst || mode < 0 ? 0 : mode;
    if (static_cast<std::size_t>(index) < modeCodes.size()) {
        return static_cast<BYTE>(modeCodes[static_cast<std::size_t>(index)] & 0xFF);
    }
    return static_cast<BYTE>(index);
}

BYTE ModeIndexOfCode(BYTE code, const std::vector<int>& modeCodes) {
    // The 255 bound keeps the returned index within a byte; when a code appears twice, the first
    // index wins.
    for (std::size_t i = 0; i < modeCodes.size() && i <= 0xFF; ++i) {
        if (modeCodes[i] == code) {
            return static_cast<BYTE>(i);
        }
    }
    return code;
}

MousePageBytes EncodeMousePage(const MousePageSettings& s, const std::vector<int>& modeCodes) {
    // Zero-filled, so bytes 9, 10 and 13, the stages past the list and the correction bytes stay 0
    // unless set below.
    MousePageBytes b{};
    b[0] = s.slotByte;
    b[1] = MouseModeCode(s.light.SelectItem, modeCodes);
    b[2] = s.light.Light;
    // Speed is clamped before the inversion so the result stays within 0-4: speed 1 goes as 3,
    // speed 9 as 0.
    b[3] = static_cast<BYTE>(kMouseHighestLevel - Clamp4(s.light.Speed));
    b[4] = s.light.Fx;
    b[5] = s.light.MultiColor;
    b[6] = s.light.Red;
    b[7] = s.light.Green;
    b[8] = s.light.Blue;
    b[11] = static_cast<BYTE>(s.reportRate);
    b[12] = static_cast<BYTE>(s.stageActive);
    for (int i = 0; i < kMouseStages && static_cast<std::size_t>(i) < s.stages.size(); ++i) {
        const DpiStage& st = s.stages[static_cast<std::size_t>(i)];
        BYTE* at = b.data() + 14 + 9 * i;
        at[0] = st.StageActive;
        at[1] = st.StageXY;
        PutWord(at + 2, st.StageDPIX);
        PutWord(at + 4, st.StageDPIY);
        at[6] = st.StageColorR;
        at[7] = st.StageColorG;
        at[8] = st.StageColorB;
    }
    b[59] = s.arg59;
    PutWord(b.data() + 60, s.arg60);
    PutWord(b.data() + 62, s.arg62);
    const auto chosen =
        std::find_if(s.correction.begin(), s.correction.end(),
                     [](const CorrectInfoEntry& e) { return e.CorrectSelect != 0; });
    if (chosen != s.correction.end()) {
        b[64] = chosen->CorrectMinSq;
        b[65] = chosen->CorrectPixThresh;
    }
    return b;
}

MousePageRead DecodeMousePage(const MousePageCopy& page, int slot,
                              const std::vector<int>& modeCodes) {
    MousePageRead r;
    r.slot = slot;
    r.page = page;
    // The copy keeps program values: byte 0 becomes the slot passed in and byte 1 the mode index
    // rather than the device code.
    r.page[0] = static_cast<BYTE>(slot);
    r.page[1] = ModeIndexOfCode(page[1], modeCodes);
    r.page[9] = 0;
    r.mode = r.page[1];
    r.brightness = Clamp4(page[2]);
    // A device byte above 4 would wrap the subtraction: it reads as the slowest speed.
    r.speed = static_cast<BYTE>(kMouseHighestLevel - Clamp4(page[3]));
    r.multiColor = page[5];
    r.red = page[6];
    r.green = page[7];
    r.blue = page[8];
    r.stage = std::clamp<int>(page[12], 0, kMouseStages - 1);
    return r;
}

int ReadMousePage(CHidCommandChannel& channel, const std::vector<int>& modeCodes,
                  MousePageRead& out) {
    if (!IsLinked(channel)) {
        return kWriteNotLinked;
    }
    BYTE slot = 0;
    int result = channel.ReadConfig(&slot, 1, 0);
    if (result != cmd::kResultOk) {
        return result;
    }
    MousePageCopy page{};
    // Example: active slot 2 reads 71 bytes starting at offset 256.
    result = channel.ReadConfig(page.data(), kMousePageReadSize, slot * kMousePageStride);
    if (result != cmd::kResultOk) {
        return result;
    }
    out = DecodeMousePage(page, slot, modeCodes);
    return cmd::kResultOk;
}

int WriteMousePage(CHidCommandChannel& channel, const MousePageBytes& bytes, int page) {
    // The step captures bytes by reference and is the framed write's only step; RunFramedWrite's
    // result is returned unchanged.
    return RunFramedWrite(channel, {[&bytes, page](CHidCommandChannel& ch) {
                              return ch.WriteConfig(bytes.data(), kMousePageWriteSize,
                                                    page * kMousePageStride);
                          }});
}

}  // namespace devices
