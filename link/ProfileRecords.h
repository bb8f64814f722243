// The records that carry stored settings between the profile files, the pages and the devices,
// and their JSON forms. Byte and 16-bit fields are read with the integer conversion and cut to
// their width; every value is written as a JSON integer, flags as 0 or 1.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <vector>

#include "platform/core/DuiString.h"
#include "platform/core/Types.h"

#pragma pack(push, 1)

// A device's light setting: seventeen bytes, always handled whole.
struct LightInfo {
    BYTE SelectItem;  // light mode
    BYTE Light;       // brightness
    BYTE Speed;       // speed
    BYTE Fx;          // direction
    BYTE MultiColor;  // multicolour flag (0 or 1)
    BYTE Red;
    BYTE Green;
    BYTE Blue;
    BYTE Reserved8;  // not stored
    BYTE Reserved9;  // not stored
    BYTE Ret3;       // keyboard extras, taken from the keyboard's configuration block
    BYTE Ret4;
    BYTE Key1ToF1;
    BYTE Present;  // not stored in "LightInfo"; 1 for a "LightList" element that exists
    BYTE ZZCCLedMode;
    BYTE CustomGroup;
    BYTE OldLedmode;  // the mode to return to after a game event

    bool operator==(const LightInfo&) const = default;
};
static_assert(sizeof(LightInfo) == 17);

// The audio-reactive light setting ("AudioLightInfo" of a device entry).
struct AudioLightSettings {
    BYTE AudioMode;        // "AudioMode"
    BYTE BkColorR;         // "BkColorR"
    BYTE BkColorG;         // "BkColorG"
    BYTE BkColorB;         // "BkColorB"
    BYTE FgColorR;         // "FgColorR"
    BYTE FgColorG;         // "FgColorG"
    BYTE FgColorB;         // "FgColorB"
    BYTE SevenColorFlags;  // "7ColorFlags" (flag)
    BYTE ColorTypeFlags;   // "ColorTypeFlags" (flag)

    bool operator==(const AudioLightSettings&) const = default;
};
static_assert(sizeof(AudioLightSettings) == 9);

// One step of a macro as the devices store it.
struct MacroEvent {
    BYTE DelayLow;   // delay before the next step in ms, low byte
    BYTE DelayHigh;  // high byte
    BYTE Type;       // bits 0-6 the event type, bit 7 set for a press
    BYTE Code;       // button or key code

    WORD Delay() const { return static_cast<WORD>(DelayLow | (DelayHigh << 8)); }
    void SetDelay(WORD ms) {
        DelayLow = static_cast<BYTE>(ms & 0xFF);
        DelayHigh = static_cast<BYTE>(ms >> 8);
    }
    bool IsDown() const { return (Type & 0x80) != 0; }
    BYTE EventType() const { return static_cast<BYTE>(Type & 0x7F); }

    bool operator==(const MacroEvent&) const = default;
};
static_assert(sizeof(MacroEvent) == 4);

// One LED's colour; Alpha is the LED's brightness.
struct LedColor {
    BYTE Red;
    BYTE Green;
    BYTE Blue;
    BYTE Alpha;

    bool operator==(const LedColor&) const = default;
};
static_assert(sizeof(LedColor) == 4);

#pragma pack(pop)

// One sensor resolution stage of a mouse ("DPIStages"."StageDPIs" element). Not packed: its
// 16-bit fields stay aligned, so references to them are safe.
struct DpiStage {
    BYTE StageActive;
    BYTE StageXY;
    WORD StageDPIX;
    WORD StageDPIY;
    BYTE StageColorR;
    BYTE StageColorG;
    BYTE StageColorB;

    bool operator==(const DpiStage&) const = default;
};

// One key's assignment. In "KeyList" it is packed as type * 65536 + value 1 * 256 + value 2; the
// key index is the element's position and is not stored.
struct KeyAssignment {
    WORD KeyIndex = 0;
    BYTE Type = 0;
    BYTE Value1 = 0;
    BYTE Value2 = 0;

    int Pack() const { return (Type << 16) | (Value1 << 8) | Value2; }
    // Bits above bit 23 are ignored.
    static KeyAssignment Unpack(long long packed, WORD keyIndex = 0);
    bool SameAssignment(const KeyAssignment& o) const {
        return Type == o.Type && Value1 == o.Value1 && Value2 == o.Value2;
    }

    bool operator==(const KeyAssignment&) const = default;
};

// The element of a key list: the current assignment, then the factory one of the same key.
struct KeyAssignmentEntry {
    KeyAssignment Current;
    KeyAssignment Default;

    bool operator==(const KeyAssignmentEntry&) const = default;
};

// Assignment types whose value 1 names a macro (an index into "macro.config").
inline constexpr BYTE kKeyTypeMacro = 0x70;
inline constexpr BYTE kKeyTypeMacroRepeat = 0x71;

// The headset's system settings ("SystemSetStages"); stored without truncation.
struct HeadsetSystemSet {
    std::int32_t MagicEnable = 0;
    std::int32_t MagicType = 0;
    std::int32_t EqType = 0;
    std::int32_t CustomEqSeletIndex = 0;
    std::int32_t MicInSelect = 0;
    std::int32_t MicInValue = 0;
    std::int32_t MicMoniterSelect = 0;
    std::int32_t MicMoniterValue = 0;

    bool operator==(const HeadsetSystemSet&) const = default;
};

// One step of a user light sequence (".light" file, "LEDEffectList" element).
struct LightSequenceStep {
    LightInfo light{};  // mode, level, speed, direction, multicolour and colour; all as integers
    std::int32_t time = 0;   // "Time": how long the step lasts, in ms
    std::int32_t cycle = 0;  // "Cyle"

    bool operator==(const LightSequenceStep&) const = default;
};

// The keyboard's dual-function keys ("DualFunction"). Some callers carry them packed: as one
// 64-bit value with Key1ToF1 lowest, or as two words (low field | high field << 16).
struct DualFunctionSettings {
    WORD Key1ToF1 = 0;
    WORD KeyYToPrint = 0;
    WORD KeyWToLeft = 0;
    WORD AltRToLeft = 0;

    std::uint64_t ToQword() const;
    static DualFunctionSettings FromQword(std::uint64_t v);
    void ToWords(DWORD& w0, DWORD& w1) const;
    static DualFunctionSettings FromWords(DWORD w0, DWORD w1);

    bool operator==(const DualFunctionSettings&) const = default;
};

// The keyboard's system settings ("SystemStages"). Packed form: three words of two 16-bit halves,
// Repeat | RepeatDelay << 16, Key6Flag | PollingRate << 16, WFlag | WinFlag << 16.
struct KeyboardSystemSettings {
    WORD Repeat = 0;
    WORD RepeatDelay = 0;
    WORD Key6Flag = 0;
    WORD PollingRate = 0;
    WORD WFlag = 0;
    WORD WinFlag = 0;

    void ToWords(DWORD words[3]) const;
    static KeyboardSystemSettings FromWords(const DWORD words[3]);

    bool operator==(const KeyboardSystemSettings&) const = default;
};

// The mouse's pointer and wheel settings ("SystemStages", keys spelled as stored) and its report
// rate index ("ReportStages"."StageActive"). Packed form: DoubleClickTime | MouseSpeed << 16,
// PointerPrecision | ScorllPage << 16, WheelScorlllinse | ReportRate << 16.
struct MouseSystemSettings {
    WORD DoubleClickTime = 0;
    WORD MouseSpeed = 0;
    WORD PointerPrecision = 0;
    WORD ScorllPage = 0;
    WORD WheelScorlllinse = 0;
    WORD ReportRate = 0;

    void ToWords(DWORD words[3]) const;
    static MouseSystemSettings FromWords(const DWORD words[3]);

    bool operator==(const MouseSystemSettings&) const = default;
};

// One sensor correction entry of a mouse ("CorrectInfo" element; read only).
struct CorrectInfoEntry {
    BYTE CorrectPixThresh = 0;
    BYTE CorrectMinSq = 0;
    BYTE CorrectSelect = 0;
    CDuiString CorrectName;

    bool operator==(const CorrectInfoEntry&) const = default;
};

// JSON forms. The readers take the object mutably, the way the documents are read: a key that is
// absent is added as null (and saved with the file); an object of the wrong kind reads as zeros
// and is left alone. The writers set their keys on out, keeping other members of it, unless noted.
LightInfo LightInfoFromJson(Json::Value& obj);
// Replaces out by a new object with the fourteen stored keys.
void LightInfoToJson(const LightInfo& info, Json::Value& out);

AudioLightSettings AudioLightFromJson(Json::Value& obj);
// Replaces out by a new object with the nine keys.
void AudioLightToJson(const AudioLightSettings& s, Json::Value& out);

DpiStage DpiStageFromJson(Json::Value& obj);
void DpiStageToJson(const DpiStage& s, Json::Value& out);

LedColor LedColorFromJson(Json::Value& obj);
void LedColorToJson(const LedColor& c, Json::Value& out);

HeadsetSystemSet HeadsetSystemSetFromJson(Json::Value& obj);
void HeadsetSystemSetToJson(const HeadsetSystemSet& s, Json::Value& out);

DualFunctionSettings DualFunctionFromJson(Json::Value& obj);
void DualFunctionToJson(const DualFunctionSettings& s, Json::Value& out);

KeyboardSystemSettings KeyboardSystemFromJson(Json::Value& obj);
void KeyboardSystemToJson(const KeyboardSystemSettings& s, Json::Value& out);

// The five "SystemStages" keys of the mouse; the report rate is not part of that object.
MouseSystemSettings MouseSystemFromJson(Json::Value& obj);
void MouseSystemToJson(const MouseSystemSettings& s, Json::Value& out);

CorrectInfoEntry CorrectInfoFromJson(const Json::Value& obj);

// A ".light" step; read only, nothing is added to the file's document.
LightSequenceStep LightSequenceStepFromJson(const Json::Value& obj);
