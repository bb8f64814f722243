/*
 * Converts between the keyboard's fixed-size configuration block and the program's light, system
 * and dual-function settings, and moves that block over the command channel. ReadKeyboardConfig
 * reads the active slot byte at offset 0, then that slot's block, and DecodeConfigBlock turns it
 * into settings layered over the caller's previous ones. WriteKeyboardConfig encodes the profile's
 * settings with EncodeConfigBlock and writes them inside a transaction. Speed is inverted against
 * speedMax and the mode byte is a device code looked up in modeCodes, so decoding and encoding
 * must get the same table and maximum. DecodeKeyboardNotify classifies the keyboard's two-byte
 * notification codes.
 */
#include "devices/KeyboardConfig.h"

#include <algorithm>

#include "platform/core/Debug.h"

namespace devices {

// Only the two named layouts get speed maximum 3 and the light-enabled query; every other name
// keeps the struct's defaults.
KeyboardBlockTraits KeyboardBlockTraits::ForLayout(const std::wstring& layoutName) {
    KeyboardBlockTraits t;
    if (layoutName == L"keyboard_T410_T59_us" || layoutName == L"keyboard_T410_T59_jk") {
        t.speedMax = 3;
        t.queriesLightEnabled = true;
    }
    return t;
}

DecodedConfig DecodeConfigBlock(const ConfigBlock& raw, BYTE slot,
                                const std::vector<int>& modeCodes, int speedMax,
                                const LightInfo& before,
                                const KeyboardSystemSettings& systemBefore) {
    DecodedConfig d;
    d.slot = slot;
    d.copy = raw;
    // The copy carries the slot that was read rather than the block's own first byte. It also
    // holds its mode byte as a table index when the code is known, and byte 16 cleared.
    d.copy[0] = slot;
    // The mode: the index of the first table entry equal to the code; 0xFE and codes the table
    // does not know keep the program's mode.
    const auto found = std::find(modeCodes.begin(), modeCodes.end(), static_cast<int>(raw[1]));
    // With modeCodes {0x00, 0x05, 0x10}, a raw byte 0x10 becomes index 2. An index above 0xFF
    // would not fit the byte and counts as unknown.
    const bool known = found != modeCodes.end() && found - modeCodes.begin() <= 0xFF;
    if (known) {
        d.copy[1] = static_cast<BYTE>(found - modeCodes.begin());
    }
    d.copy[16] = 0;

    const BYTE k = static_cast<BYTE>(std::clamp(speedMax, 0, 0xFF));
    KeyboardSettings& s = d.settings;
    s.slot = slot;
    s.mode = known ? d.copy[1] : before.SelectItem;
    s.brightness = std::min(raw[2], kMaxBrightness);
    // Device speed counts down from speedMax: with speedMax 3, a raw 1 gives speed 2 and a raw 3
    // or more gives 0. The clamp keeps k a valid byte.
    s.speed = raw[3] >= k ? 0 : static_cast<BYTE>(k - raw[3]);
    s.direction = raw[4];
    s.multiColor = raw[5];
    s.red = raw[6];
    s.green = raw[7];
    s.blue = raw[8];
    s.zoneMode = raw[18];
    s.customGroup = raw[25];

    d.light = before;
    d.light.SelectItem = s.mode;
    d.light.Light = s.brightness;
    d.light.Speed = s.speed;
    d.light.MultiColor = s.multiColor;
    d.light.Red = s.red;
    d.light.Green = s.green;
    d.light.Blue = s.blue;
    d.light.Fx = s.direction;
    d.light.ZZCCLedMode = s.zoneMode;
    d.light.CustomGroup = s.customGroup;
    d.light.Ret3 = raw[26];
    d.light.Ret4 = raw[27];
    d.light.Key1ToF1 = raw[28];
    // Modes 19 and 20 restart their effects even when the mode did not change.
    d.restartEffects = s.mode != before.SelectItem || s.mode == 19 || s.mode == 20;

    d.system = systemBefore;
    d.system.Key6Flag = raw[20];
    d.system.WinFlag = raw[21];
    // Byte 19 feeds both the system W flag and the dual-function W key, and byte 28 feeds both the
    // light info and the dual settings.
    d.system.WFlag = raw[19];
    d.system.PollingRate = raw[22];
    d.dual.Key1ToF1 = raw[28];
    d.dual.KeyYToPrint = raw[30];
    d.dual.KeyWToLeft = raw[19];
    d.dual.AltRToLeft = raw[29];
    // Each flag's low four bits are weighted 1, 2, 4 and 8, so all four flags at 1 give 15.
    d.dualFunctionPicture =
        static_cast<BYTE>((d.dual.Key1ToF1 % 16) + 2 * (d.dual.KeyYToPrint % 16) +
                          4 * (d.dual.KeyWToLeft % 16) + 8 * (d.dual.AltRToLeft % 16));
    return d;
}

ConfigBlock EncodeConfigBlock(const LightInfo& light, const KeyboardSystemSettings& system,
                              const DualFunctionSettings& dual, BYTE slotByte,
                              const std::vector<int>& modeCodes, int speedMax) {
    // Bytes not set below, such as 9 to 17 and 23 to 25, go out as zero.
    ConfigBlock b{};
    b[0] = slotByte;
    int code = 0;
    // A SelectItem outside the table falls back to the first code, and an empty table gives code
    // 0.
    if (light.SelectItem < modeCodes.size()) {
        code = modeCodes[light.SelectItem];
    } else if (!modeCodes.empty()) {
        code = modeCodes[0];
    }
    // Codes 29 and 30 are sent as kKeepModeCode rather than as themselves.
    b[1] = code == 29 || code == 30 ? kKeepModeCode : static_cast<BYTE>(code);
    const BYTE k = static_cast<BYTE>(std::clamp(speedMax, 0, 0xFF));
    b[2] = std::min(light.Light, kMaxBrightness);
    // This is the inverse of the decode: Speed 2 with speedMax 3 gives 1. A speed above the
    // maximum is held to it, which gives 0.
    b[3] = static_cast<BYTE>(k - std::min(light.Speed, k));
    b[4] = light.Fx;
    b[5] = light.MultiColor;
    b[6] = light.Red;
    b[7] = light.Green;
    b[8] = light.Blue;
    b[18] = light.ZZCCLedMode;
    // The W-key flag of the system settings is not what the keyboard keeps: the byte is the
    // dual-function W key.
    b[19] = static_cast<BYTE>(dual.KeyWToLeft);
    b[20] = static_cast<BYTE>(system.Key6Flag);
    b[21] = static_cast<BYTE>(system.WinFlag);
    b[22] = static_cast<BYTE>(system.PollingRate);
    b[26] = light.Ret3;
    b[27] = light.Ret4;
    b[28] = static_cast<BYTE>(dual.Key1ToF1);
    b[29] = static_cast<BYTE>(dual.AltRToLeft);
    b[30] = static_cast<BYTE>(dual.KeyYToPrint);
    return b;
}

int ReadKeyboardConfig(CHidCommandChannel& channel, const std::vector<int>& modeCodes,
                       const KeyboardBlockTraits& traits, const LightInfo& before,
                       const KeyboardSystemSettings& systemBefore, DecodedConfig& out,
                       int* lightEnabled) {
    if (!channel.IsOpen()) {
        return cmd::kResultNoReply;
    }
    channel.m_bLightSync = 0;
    BYTE slot = 0;
    // The first byte of the configuration memory names the active slot, and that slot's block
    // starts at slot * kConfigBlockSize.
    int result = channel.ReadConfig(&slot, 1, 0);
    if (result != cmd::kResultOk) {
        core::OutputDebugString(std::string_view("read key mode error!"));
        return result;
    }
    ConfigBlock raw{};
    result = channel.ReadConfig(raw.data(), kConfigBlockSize, slot * kConfigBlockSize);
    if (result != cmd::kResultOk) {
        core::OutputDebugString(std::string_view("read key mode error!"));
        return result;
    }
    out = DecodeConfigBlock(raw, slot, modeCodes, traits.speedMax, before, systemBefore);
    if (traits.queriesLightEnabled && lightEnabled) {
        *lightEnabled = 1;
        channel.QueryLightEnabled(lightEnabled);
    }
    return cmd::kResultOk;
}

// The three settings are put into the profile before saving, and only the save's result is
// returned.
bool StoreConfigInProfile(CKeyboardProfiledata& profile, const DecodedConfig& config) {
    profile.SetSystemStages(config.system);
    profile.SetDualFunction(config.dual);
    profile.SetLightInfo(config.light);
    return profile.SaveProfile();
}

int WriteKeyboardConfig(CHidCommandChannel& channel, CKeyboardProfiledata& profile, int page,
                        BYTE slotByte, const std::vector<int>& modeCodes, int speedMax) {
    if (!channel.IsOpen()) {
        return cmd::kResultNoReply;
    }
    const ConfigBlock block =
        EncodeConfigBlock(profile.GetLightInfo(), profile.GetSystemStages(),
                          profile.GetDualFunction(), slotByte, modeCodes, speedMax);
    const int begun = channel.BeginTransaction();
    if (begun != cmd::kResultOk) {
        return begun;
    }
    const int written =
        channel.WriteConfig(block.data(), kConfigBlockSize, page * kConfigBlockSize);
    // EndTransaction runs even after a failed write, and a write failure takes precedence over the
    // end's result.
    const int ended = channel.EndTransaction(1);
    return written != cmd::kResultOk ? written : ended;
}

KeyboardNotify DecodeKeyboardNotify(WORD code, bool viaReceiver) {
    KeyboardNotify n;
    const int hi = code >> 8;
    const int lo = code & 0xFF;
    // Exact codes are tested before the ranges, so 0x0401, 0x0402, 0x0800 and 0x0801 never reach a
    // later branch. Codes that match nothing keep the default notice.
    if (code == 0x0401) {
        n.notice = KeyboardNotice::SettingsChanged;
    } else if (code == 0x0402) {
        n.notice = KeyboardNotice::FactoryReset;
    } else if (code == 0x0800 || code == 0x0801) {
        n.notice = KeyboardNotice::LightEnabled;
        n.value = code & 1;
    } else if (code >= 0x0300 && code <= 0x0310) {
        if (!viaReceiver) {
            n.notice = KeyboardNotice::PresetColour;
            n.value = code - 0x0300;
        }
    } else if (hi == 0x10 || hi == 0x11) {
        n.notice = KeyboardNotice::SlotSwitch;
        n.value = lo & 0x0F;
    } else if (hi & 0x80) {
        n.notice = KeyboardNotice::SlotSwitch;
        n.value = hi & 0x0F;
    } else if (hi == 0x05 || hi == 0x06) {
        n.notice = KeyboardNotice::KeyEvent;
        n.value = lo;
        n.kind = hi == 0x05 ? 1 : 2;
    }
    return n;
}

}  // namespace devices
