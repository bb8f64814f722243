#include "link/ProfileRecords.h"

#include "link/JsonHelpers.h"

using jsonx::ToBool;
using jsonx::ToByte;
using jsonx::ToInt;
using jsonx::Touch;
using jsonx::ToWord;

namespace {

// Integers and flags are written as JSON integers.
Json::Value Int(int v) {
    return Json::Value(v);
}
Json::Value Flag(int v) {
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

}  // namespace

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

LightInfo LightInfoFromJson(Json::Value& obj) {
    LightInfo li{};
    if (!obj.isObject()) {
        return li;
    }
    li.SelectItem = ToByte(Touch(obj, "SelectItem"));
    li.Light = ToByte(Touch(obj, "Light"));
    li.Speed = ToByte(Touch(obj, "Speed"));
    li.Fx = ToByte(Touch(obj, "Fx"));
    li.MultiColor = ToBool(Touch(obj, "MultiColor")) ? 1 : 0;
    li.Red = ToByte(Touch(obj, "Red"));
    li.Green = ToByte(Touch(obj, "Green"));
    li.Blue = ToByte(Touch(obj, "Blue"));
    li.Ret3 = ToByte(Touch(obj, "Ret3"));
    li.Ret4 = ToByte(Touch(obj, "Ret4"));
    li.Key1ToF1 = ToByte(Touch(obj, "Key1ToF1"));
    li.ZZCCLedMode = ToByte(Touch(obj, "ZZCCLedMode"));
    li.CustomGroup = ToByte(Touch(obj, "CustomGroup"));
    li.OldLedmode = ToByte(Touch(obj, "OldLedmode"));
    return li;
}

void LightInfoToJson(const LightInfo& li, Json::Value& out) {
    Json::Value o(Json::objectValue);
    o["SelectItem"] = Int(li.SelectItem);
    o["Light"] = Int(li.Light);
    o["Speed"] = Int(li.Speed);
    o["Fx"] = Int(li.Fx);
    o["MultiColor"] = Flag(li.MultiColor);
    o["Red"] = Int(li.Red);
    o["Green"] = Int(li.Green);
    o["Blue"] = Int(li.Blue);
    o["Ret3"] = Int(li.Ret3);
    o["Ret4"] = Int(li.Ret4);
    o["Key1ToF1"] = Int(li.Key1ToF1);
    o["ZZCCLedMode"] = Int(li.ZZCCLedMode);
    o["CustomGroup"] = Int(li.CustomGroup);
    o["OldLedmode"] = Int(li.OldLedmode);
    out = std::move(o);
}

AudioLightSettings AudioLightFromJson(Json::Value& obj) {
    AudioLightSettings s{};
    if (!obj.isObject()) {
        return s;
    }
    s.AudioMode = ToByte(Touch(obj, "AudioMode"));
    s.BkColorR = ToByte(Touch(obj, "BkColorR"));
    s.BkColorG = ToByte(Touch(obj, "BkColorG"));
    s.BkColorB = ToByte(Touch(obj, "BkColorB"));
    s.FgColorR = ToByte(Touch(obj, "FgColorR"));
    s.FgColorG = ToByte(Touch(obj, "FgColorG"));
    s.FgColorB = ToByte(Touch(obj, "FgColorB"));
    s.SevenColorFlags = ToBool(Touch(obj, "7ColorFlags")) ? 1 : 0;
    s.ColorTypeFlags = ToBool(Touch(obj, "ColorTypeFlags")) ? 1 : 0;
    return s;
}

void AudioLightToJson(const AudioLightSettings& s, Json::Value& out) {
    Json::Value o(Json::objectValue);
    o["AudioMode"] = Int(s.AudioMode);
    o["BkColorR"] = Int(s.BkColorR);
    o["BkColorG"] = Int(s.BkColorG);
    o["BkColorB"] = Int(s.BkColorB);
    o["FgColorR"] = Int(s.FgColorR);
    o["FgColorG"] = Int(s.FgColorG);
    o["FgColorB"] = Int(s.FgColorB);
    o["7ColorFlags"] = Flag(s.SevenColorFlags);
    o["ColorTypeFlags"] = Flag(s.ColorTypeFlags);
    out = std::move(o);
}

DpiStage DpiStageFromJson(Json::Value& obj) {
    DpiStage s{};
    if (!obj.isObject()) {
        return s;
    }
    s.StageActive = ToByte(Touch(obj, "StageActive"));
    s.StageXY = ToByte(Touch(obj, "StageXY"));
    s.StageDPIX = ToWord(Touch(obj, "StageDPIX"));
    s.StageDPIY = ToWord(Touch(obj, "StageDPIY"));
    s.StageColorR = ToByte(Touch(obj, "StageColorR"));
    s.StageColorG = ToByte(Touch(obj, "StageColorG"));
    s.StageColorB = ToByte(Touch(obj, "StageColorB"));
    return s;
}

void DpiStageToJson(const DpiStage& s, Json::Value& out) {
    Json::Value& o = jsonx::MakeObject(out);
    o["StageActive"] = Int(s.StageActive);
    o["StageXY"] = Int(s.StageXY);
    o["StageDPIX"] = Int(s.StageDPIX);
    o["StageDPIY"] = Int(s.StageDPIY);
    o["StageColorR"] = Int(s.StageColorR);
    o["StageColorG"] = Int(s.StageColorG);
    o["StageColorB"] = Int(s.StageColorB);
}

LedColor LedColorFromJson(Json::Value& obj) {
    LedColor c{};
    if (!obj.isObject()) {
        return c;
    }
    c.Red = ToByte(Touch(obj, "Red"));
    c.Green = ToByte(Touch(obj, "Green"));
    c.Blue = ToByte(Touch(obj, "Blue"));
    c.Alpha = ToByte(Touch(obj, "Alpha"));
    return c;
}

void LedColorToJson(const LedColor& c, Json::Value& out) {
    Json::Value& o = jsonx::MakeObject(out);
    o["Red"] = Int(c.Red);
    o["Green"] = Int(c.Green);
    o["Blue"] = Int(c.Blue);
    o["Alpha"] = Int(c.Alpha);
}

HeadsetSystemSet HeadsetSystemSetFromJson(Json::Value& obj) {
    HeadsetSystemSet s;
    if (!obj.isObject()) {
        return s;
    }
    s.MagicEnable = ToInt(Touch(obj, "MagicEnable"));
    s.MagicType = ToInt(Touch(obj, "MagicType"));
    s.EqType = ToInt(Touch(obj, "EqType"));
    s.CustomEqSeletIndex = ToInt(Touch(obj, "CustomEqSeletIndex"));
    s.MicInSelect = ToInt(Touch(obj, "MicInSelect"));
    s.MicInValue = ToInt(Touch(obj, "MicInValue"));
    s.MicMoniterSelect = ToInt(Touch(obj, "MicMoniterSelect"));
    s.MicMoniterValue = ToInt(Touch(obj, "MicMoniterValue"));
    return s;
}

void HeadsetSystemSetToJson(const HeadsetSystemSet& s, Json::Value& out) {
    Json::Value& o = jsonx::MakeObject(out);
    o["MagicEnable"] = Int(s.MagicEnable);
    o["MagicType"] = Int(s.MagicType);
    o["EqType"] = Int(s.EqType);
    o["CustomEqSeletIndex"] = Int(s.CustomEqSeletIndex);
    o["MicInSelect"] = Int(s.MicInSelect);
    o["MicInValue"] = Int(s.MicInValue);
    o["MicMoniterSelect"] = Int(s.MicMoniterSelect);
    o["MicMoniterValue"] = Int(s.MicMoniterValue);
}

DualFunctionSettings DualFunctionFromJson(Json::Value& obj) {
    DualFunctionSettings s;
    if (!obj.isObject()) {
        return s;
    }
    s.Key1ToF1 = ToWord(Touch(obj, "Key1ToF1"));
    s.KeyYToPrint = ToWord(Touch(obj, "KeyYToPrint"));
    s.KeyWToLeft = ToWord(Touch(obj, "KeyWToLeft"));
    s.AltRToLeft = ToWord(Touch(obj, "AltRToLeft"));
    return s;
}

void DualFunctionToJson(const DualFunctionSettings& s, Json::Value& out) {
    Json::Value& o = jsonx::MakeObject(out);
    o["Key1ToF1"] = Int(s.Key1ToF1);
    o["KeyYToPrint"] = Int(s.KeyYToPrint);
    o["KeyWToLeft"] = Int(s.KeyWToLeft);
    o["AltRToLeft"] = Int(s.AltRToLeft);
}

KeyboardSystemSettings KeyboardSystemFromJson(Json::Value& obj) {
    KeyboardSystemSettings s;
    if (!obj.isObject()) {
        return s;
    }
    s.Repeat = ToWord(Touch(obj, "Repeat"));
    s.RepeatDelay = ToWord(Touch(obj, "RepeatDelay"));
    s.Key6Flag = ToWord(Touch(obj, "Key6Flag"));
    s.PollingRate = ToWord(Touch(obj, "PollingRate"));
    s.WFlag = ToWord(Touch(obj, "WFlag"));
    s.WinFlag = ToWord(Touch(obj, "WinFlag"));
    return s;
}

void KeyboardSystemToJson(const KeyboardSystemSettings& s, Json::Value& out) {
    Json::Value& o = jsonx::MakeObject(out);
    o["Repeat"] = Int(s.Repeat);
    o["RepeatDelay"] = Int(s.RepeatDelay);
    o["Key6Flag"] = Int(s.Key6Flag);
    o["PollingRate"] = Int(s.PollingRate);
    o["WFlag"] = Int(s.WFlag);
    o["WinFlag"] = Int(s.WinFlag);
}

MouseSystemSettings MouseSystemFromJson(Json::Value& obj) {
    MouseSystemSettings s;
    if (!obj.isObject()) {
        return s;
    }
    s.DoubleClickTime = ToWord(Touch(obj, "DoubleClickTime"));
    s.MouseSpeed = ToWord(Touch(obj, "MouseSpeed"));
    s.PointerPrecision = ToWord(Touch(obj, "PointerPrecision"));
    s.ScorllPage = ToWord(Touch(obj, "ScorllPage"));
    s.WheelScorlllinse = ToWord(Touch(obj, "WheelScorlllinse"));
    return s;
}

void MouseSystemToJson(const MouseSystemSettings& s, Json::Value& out) {
    Json::Value& o = jsonx::MakeObject(out);
    o["DoubleClickTime"] = Int(s.DoubleClickTime);
    o["MouseSpeed"] = Int(s.MouseSpeed);
    o["PointerPrecision"] = Int(s.PointerPrecision);
    o["ScorllPage"] = Int(s.ScorllPage);
    o["WheelScorlllinse"] = Int(s.WheelScorlllinse);
}

CorrectInfoEntry CorrectInfoFromJson(const Json::Value& obj) {
    CorrectInfoEntry e;
    e.CorrectPixThresh = ToByte(jsonx::Get(obj, "CorrectPixThresh"));
    e.CorrectMinSq = ToByte(jsonx::Get(obj, "CorrectMinSq"));
    e.CorrectSelect = ToByte(jsonx::Get(obj, "CorrectSelect"));
    e.CorrectName = CDuiString::FromUtf8(jsonx::ToString(jsonx::Get(obj, "CorrectName")));
    return e;
}

LightSequenceStep LightSequenceStepFromJson(const Json::Value& obj) {
    LightSequenceStep step;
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
