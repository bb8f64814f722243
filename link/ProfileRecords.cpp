/*
 * Converts the device setting records between JSON objects, packed machine words and their
 * structs. Each JSON-backed record is described by a constant table of Key rows, each pairing a
 * file key with a pointer to a member; ReadKeys and WriteKeys walk that table in order, so a new
 * stored field needs one row. Reading touches every key of an object, adding absent ones as null
 * to the document, and converts through jsonx, so a wrong kind reads as 0. The word packers place
 * 16-bit fields into DWORD halves or a 64-bit value, with the first field lowest.
 */
#include "link/ProfileRecords.h"

#include <variant>

#include "link/JsonHelpers.h"

using jsonx::ToBool;
using jsonx::ToByte;
using jsonx::ToInt;
using jsonx::Touch;
using jsonx::ToWord;

namespace {

// Integers and flags are written as JSON integers.
Json::Value Int(int v) {
    // BYTE and WORD members promote to int here, so every stored member is written as a JSON
    // integer.
    return Json::Value(v);
}
Json::Value Flag(int v) {
    // Any non-zero value is normalised, so a flag byte of 7 is written as 1.
    return Json::Value(v != 0 ? 1 : 0);
}

WORD Low(DWORD w) {
    return static_cast<WORD>(w & 0xFFFF);
}
WORD High(DWORD w) {
    return static_cast<WORD>(w >> 16);
}
DWORD Pair(WORD low, WORD high) {
    return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16);
}

// One stored member of a record: its key and the member. Members are read at their own width
// (byte, 16-bit, 32-bit); a flag (a byte member) reads as 0 or 1 and is written so.
template <class R>
struct Key {
    // Accepts a pointer to a BYTE, WORD or int32_t member, the variant's alternatives; other
    // member types do not compile, and a BYTE member given here is never a flag.
    template <class T>
    constexpr Key(const char* key, T R::*field) : name(key), member(field), flag(false) {}
    // Only byte members can be flags, because this is the only constructor that takes isFlag.
    constexpr Key(const char* key, BYTE R::*field, bool isFlag)
        : name(key), member(field), flag(isFlag) {}
    const char* name;
    std::variant<BYTE R::*, WORD R::*, std::int32_t R::*> member;
    bool flag;
};
constexpr bool kFlag = true;

void Read(const Json::Value& v, bool flag, BYTE& m) {
    // A flag reads through ToBool, so 2 or 0.5 become 1; a plain byte keeps the low 8 bits, so 300
    // becomes 44.
    m = flag ? (ToBool(v) ? 1 : 0) : ToByte(v);
}
void Read(const Json::Value& v, bool, WORD& m) {
    m = ToWord(v);
}
void Read(const Json::Value& v, bool, std::int32_t& m) {
    m = ToInt(v);
}

// The record of obj's keys; zeros when obj is not an object. Absent keys are added as null.
template <class R, std::size_t N>
R ReadKeys(Json::Value& obj, const Key<R> (&keys)[N]) {
    // Value-initialisation zeroes every member, so fields that have no table row stay 0. A
    // non-object returns before anything is added to it.
    R r{};
    if (!obj.isObject()) {
        return r;
    }
    for (const Key<R>& k : keys) {
        const Json::Value& v = Touch(obj, k.name);
        // std::visit selects the Read overload by the member's width, and r.*member binds to the
        // field of the local record.
        std::visit([&](auto member) { Read(v, k.flag, r.*member); }, k.member);
    }
    return r;
}

// Sets the record's keys on o, keeping o's other members.
template <class R, std::size_t N>
void WriteKeys(const R& r, const Key<R> (&keys)[N], Json::Value& o) {
    for (const Key<R>& k : keys) {
        // o must already be an object or null when this runs: LightInfoToJson and AudioLightToJson
        // pass a fresh object, and the others pass it through MakeObject.
        std::visit([&](auto member) { o[k.name] = k.flag ? Flag(r.*member) : Int(r.*member); },
                   k.member);
    }
}

// The names are the keys as stored in the files and must stay spelled exactly as they are; the row
// order is the order of reading and writing.
constexpr Key<LightInfo> kLightKeys[] = {
    {"SelectItem", &LightInfo::SelectItem},
    {"Light", &LightInfo::Light},
    {"Speed", &LightInfo::Speed},
    {"Fx", &LightInfo::Fx},
    {"MultiColor", &LightInfo::MultiColor, kFlag},
    {"Red", &LightInfo::Red},
    {"Green", &LightInfo::Green},
    {"Blue", &LightInfo::Blue},
    {"Ret3", &LightInfo::Ret3},
    {"Ret4", &LightInfo::Ret4},
    {"Key1ToF1", &LightInfo::Key1ToF1},
    {"ZZCCLedMode", &LightInfo::ZZCCLedMode},
    {"CustomGroup", &LightInfo::CustomGroup},
    {"OldLedmode", &LightInfo::OldLedmode},
};

constexpr Key<AudioLightSettings> kAudioLightKeys[] = {
    {"AudioMode", &AudioLightSettings::AudioMode},
    {"BkColorR", &AudioLightSettings::BkColorR},
    {"BkColorG", &AudioLightSettings::BkColorG},
    {"BkColorB", &AudioLightSettings::BkColorB},
    {"FgColorR", &AudioLightSettings::FgColorR},
    {"FgColorG", &AudioLightSettings::FgColorG},
    {"FgColorB", &AudioLightSettings::FgColorB},
    {"7ColorFlags", &AudioLightSettings::SevenColorFlags, kFlag},
    {"ColorTypeFlags", &AudioLightSettings::ColorTypeFlags, kFlag},
};

constexpr Key<DpiStage> kDpiStageKeys[] = {
    {"StageActive", &DpiStage::StageActive}, {"StageXY", &DpiStage::StageXY},
    {"StageDPIX", &DpiStage::StageDPIX},     {"StageDPIY", &DpiStage::StageDPIY},
    {"StageColorR", &DpiStage::StageColorR}, {"StageColorG", &DpiStage::StageColorG},
    {"StageColorB", &DpiStage::StageColorB},
};

constexpr Key<LedColor> kLedColorKeys[] = {
    {"Red", &LedColor::Red},
    {"Green", &LedColor::Green},
    {"Blue", &LedColor::Blue},
    {"Alpha", &LedColor::Alpha},
};

constexpr Key<HeadsetSystemSet> kHeadsetSystemKeys[] = {
    {"MagicEnable", &HeadsetSystemSet::MagicEnable},
    {"MagicType", &HeadsetSystemSet::MagicType},
    {"EqType", &HeadsetSystemSet::EqType},
    {"CustomEqSeletIndex", &HeadsetSystemSet::CustomEqSeletIndex},
    {"MicInSelect", &HeadsetSystemSet::MicInSelect},
    {"MicInValue", &HeadsetSystemSet::MicInValue},
    {"MicMoniterSelect", &HeadsetSystemSet::MicMoniterSelect},
    {"MicMoniterValue", &HeadsetSystemSet::MicMoniterValue},
};

constexpr Key<DualFunctionSettings> kDualFunctionKeys[] = {
    {"Key1ToF1", &DualFunctionSettings::Key1ToF1},
    {"KeyYToPrint", &DualFunctionSettings::KeyYToPrint},
    {"KeyWToLeft", &DualFunctionSettings::KeyWToLeft},
    {"AltRToLeft", &DualFunctionSettings::AltRToLeft},
};

constexpr Key<KeyboardSystemSettings> kKeyboardSystemKeys[] = {
    {"Repeat", &KeyboardSystemSettings::Repeat},
    {"RepeatDelay", &KeyboardSystemSettings::RepeatDelay},
    {"Key6Flag", &KeyboardSystemSettings::Key6Flag},
    {"PollingRate", &KeyboardSystemSettings::PollingRate},
    {"WFlag", &KeyboardSystemSettings::WFlag},
    {"WinFlag", &KeyboardSystemSettings::WinFlag},
};

// The report rate is not part of the mouse's "SystemStages".
constexpr Key<MouseSystemSettings> kMouseSystemKeys[] = {
    {"DoubleClickTime", &MouseSystemSettings::DoubleClickTime},
    {"MouseSpeed", &MouseSystemSettings::MouseSpeed},
    {"PointerPrecision", &MouseSystemSettings::PointerPrecision},
    {"ScorllPage", &MouseSystemSettings::ScorllPage},
    {"WheelScorlllinse", &MouseSystemSettings::WheelScorlllinse},
};

}  // namespace

// Bits 16-23 of packed give Type, 8-15 Value1 and 0-7 Value2, and higher bits are ignored. For
// example, 0x010203 gives Type 1, Value1 2 and Value2 3.
KeyAssignment KeyAssignment::Unpack(long long packed, WORD keyIndex) {
    auto bits = static_cast<unsigned long long>(packed);
    KeyAssignment a;
    a.KeyIndex = keyIndex;
    a.Type = static_cast<BYTE>((bits >> 16) & 0xFF);
    a.Value1 = static_cast<BYTE>((bits >> 8) & 0xFF);
    a.Value2 = static_cast<BYTE>(bits & 0xFF);
    return a;
}

std::uint64_t DualFunctionSettings::ToQword() const {
    // Key1ToF1 fills bits 0-15, KeyYToPrint 16-31, KeyWToLeft 32-47 and AltRToLeft 48-63;
    // FromQword undoes exactly this.
    return static_cast<std::uint64_t>(Key1ToF1) | (static_cast<std::uint64_t>(KeyYToPrint) << 16) |
           (static_cast<std::uint64_t>(KeyWToLeft) << 32) |
           (static_cast<std::uint64_t>(AltRToLeft) << 48);
}

DualFunctionSettings DualFunctionSettings::FromQword(std::uint64_t v) {
    DualFunctionSettings s;
    s.Key1ToF1 = static_cast<WORD>(v & 0xFFFF);
    s.KeyYToPrint = static_cast<WORD>((v >> 16) & 0xFFFF);
    s.KeyWToLeft = static_cast<WORD>((v >> 32) & 0xFFFF);
    s.AltRToLeft = static_cast<WORD>((v >> 48) & 0xFFFF);
    return s;
}

void DualFunctionSettings::ToWords(DWORD& w0, DWORD& w1) const {
    // This is the same layout as ToQword split in two: w0 equals its low 32 bits and w1 its high
    // 32 bits.
    w0 = Pair(Key1ToF1, KeyYToPrint);
    w1 = Pair(KeyWToLeft, AltRToLeft);
}

DualFunctionSettings DualFunctionSettings::FromWords(DWORD w0, DWORD w1) {
    DualFunctionSettings s;
    s.Key1ToF1 = Low(w0);
    s.KeyYToPrint = High(w0);
    s.KeyWToLeft = Low(w1);
    s.AltRToLeft = High(w1);
    return s;
}

void KeyboardSystemSettings::ToWords(DWORD words[3]) const {
    // The first field of each pair goes in the low half. For example, Repeat 30 and RepeatDelay
    // 500 give 0x01F4001E.
    words[0] = Pair(Repeat, RepeatDelay);
    words[1] = Pair(Key6Flag, PollingRate);
    words[2] = Pair(WFlag, WinFlag);
}

KeyboardSystemSettings KeyboardSystemSettings::FromWords(const DWORD words[3]) {
    KeyboardSystemSettings s;
    s.Repeat = Low(words[0]);
    s.RepeatDelay = High(words[0]);
    s.Key6Flag = Low(words[1]);
    s.PollingRate = High(words[1]);
    s.WFlag = Low(words[2]);
    s.WinFlag = High(words[2]);
    return s;
}

void MouseSystemSettings::ToWords(DWORD words[3]) const {
    words[0] = Pair(DoubleClickTime, MouseSpeed);
    words[1] = Pair(PointerPrecision, ScorllPage);
    // ReportRate travels only in these words; it has no JSON row, so MouseSystemFromJson leaves it
    // 0.
    words[2] = Pair(WheelScorlllinse, ReportRate);
}

MouseSystemSettings MouseSystemSettings::FromWords(const DWORD words[3]) {
    MouseSystemSettings s;
    s.DoubleClickTime = Low(words[0]);
    s.MouseSpeed = High(words[0]);
    s.PointerPrecision = Low(words[1]);
    s.ScorllPage = High(words[1]);
    s.WheelScorlllinse = Low(words[2]);
    s.ReportRate = High(words[2]);
    return s;
}

// obj is non-const because reading adds absent keys to it.
LightInfo LightInfoFromJson(Json::Value& obj) {
    return ReadKeys(obj, kLightKeys);
}

void LightInfoToJson(const LightInfo& li, Json::Value& out) {
    // A fresh object replaces out whole, so members of out outside the table are dropped.
    // DpiStageToJson and the others below instead keep those members through MakeObject.
    Json::Value o(Json::objectValue);
    WriteKeys(li, kLightKeys, o);
    out = std::move(o);
}

AudioLightSettings AudioLightFromJson(Json::Value& obj) {
    return ReadKeys(obj, kAudioLightKeys);
}

void AudioLightToJson(const AudioLightSettings& s, Json::Value& out) {
    Json::Value o(Json::objectValue);
    WriteKeys(s, kAudioLightKeys, o);
    out = std::move(o);
}

DpiStage DpiStageFromJson(Json::Value& obj) {
    return ReadKeys(obj, kDpiStageKeys);
}

void DpiStageToJson(const DpiStage& s, Json::Value& out) {
    WriteKeys(s, kDpiStageKeys, jsonx::MakeObject(out));
}

LedColor LedColorFromJson(Json::Value& obj) {
    return ReadKeys(obj, kLedColorKeys);
}

void LedColorToJson(const LedColor& c, Json::Value& out) {
    WriteKeys(c, kLedColorKeys, jsonx::MakeObject(out));
}

HeadsetSystemSet HeadsetSystemSetFromJson(Json::Value& obj) {
    return ReadKeys(obj, kHeadsetSystemKeys);
}

void HeadsetSystemSetToJson(const HeadsetSystemSet& s, Json::Value& out) {
    WriteKeys(s, kHeadsetSystemKeys, jsonx::MakeObject(out));
}

DualFunctionSettings DualFunctionFromJson(Json::Value& obj) {
    return ReadKeys(obj, kDualFunctionKeys);
}

void DualFunctionToJson(const DualFunctionSettings& s, Json::Value& out) {
    WriteKeys(s, kDualFunctionKeys, jsonx::MakeObject(out));
}

KeyboardSystemSettings KeyboardSystemFromJson(Json::Value& obj) {
    return ReadKeys(obj, kKeyboardSystemKeys);
}

void KeyboardSystemToJson(const KeyboardSystemSettings& s, Json::Value& out) {
    WriteKeys(s, kKeyboardSystemKeys, jsonx::MakeObject(out));
}

MouseSystemSettings MouseSystemFromJson(Json::Value& obj) {
    return ReadKeys(obj, kMouseSystemKeys);
}

void MouseSystemToJson(const MouseSystemSettings& s, Json::Value& out) {
    WriteKeys(s, kMouseSystemKeys, jsonx::MakeObject(out));
}

CorrectInfoEntry CorrectInfoFromJson(const Json::Value& obj) {
    CorrectInfoEntry e;
    // Get only reads, so obj stays const and absent keys are not added, unlike the table readers.
    // CorrectName is decoded from UTF-8.
    e.CorrectPixThresh = ToByte(jsonx::Get(obj, "CorrectPixThresh"));
    e.CorrectMinSq = ToByte(jsonx::Get(obj, "CorrectMinSq"));
    e.CorrectSelect = ToByte(jsonx::Get(obj, "CorrectSelect"));
    e.CorrectName = CDuiString::FromUtf8(jsonx::ToString(jsonx::Get(obj, "CorrectName")));
    return e;
}

LightSequenceStep LightSequenceStepFromJson(const Json::Value& obj) {
    LightSequenceStep step;
    // These keys differ from kLightKeys, and "Cyle" must stay as spelled. MultiColor is read as a
    // plain byte here, not as a 0 or 1 flag.
    step.light.SelectItem = ToByte(jsonx::Get(obj, "LEDREGMode"));
    step.light.Light = ToByte(jsonx::Get(obj, "LEDBrightness"));
    step.light.Speed = ToByte(jsonx::Get(obj, "LEDSpeed"));
    step.light.Fx = ToByte(jsonx::Get(obj, "LEDDirection"));
    step.light.MultiColor = ToByte(jsonx::Get(obj, "LEDMultiColor"));
    step.light.Red = ToByte(jsonx::Get(obj, "red"));
    step.light.Green = ToByte(jsonx::Get(obj, "green"));
    step.light.Blue = ToByte(jsonx::Get(obj, "blue"));
    step.time = ToInt(jsonx::Get(obj, "Time"));
    step.cycle = ToInt(jsonx::Get(obj, "Cyle"));
    return step;
}
