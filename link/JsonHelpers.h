// Typed access to JSON values that never throws.
//
// jsoncpp throws when a value of one kind is read as another (asInt on a string) and when
// operator[] is used on something that is neither an object nor an array. Profile, macro and recoil
// files come from imports too, so every read of outside JSON goes through these helpers: a member
// of the wrong kind reads as the default, exactly like an absent one.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace jsonx {

// A shared null value for read-only lookups that find nothing.
const Json::Value& Null();

// Read-only lookups: never add anything, never throw. Null when v is not an object (array) or the
// member (element) does not exist.
const Json::Value& Get(const Json::Value& v, const char* key);
const Json::Value& At(const Json::Value& v, Json::ArrayIndex index);

// Lookups the way the documents are read: on an object an absent key is added as null, so it is
// part of the document and is written with the next save. On any other kind nothing is added and
// null is returned.
const Json::Value& Touch(Json::Value& obj, const char* key);
// The member after Touch, when it is an object (or an array); otherwise null pointer.
Json::Value* TouchObject(Json::Value& obj, const char* key);
Json::Value* TouchArray(Json::Value& obj, const char* key);

// Containers for writing. The value becomes an object (an array) when it is not one already;
// a value of another kind is replaced, as a null one would be.
Json::Value& MakeObject(Json::Value& v);
Json::Value& MakeArray(Json::Value& v);
// MakeObject(parent)[key], made an object (an array).
Json::Value& ObjectMember(Json::Value& parent, const char* key);
Json::Value& ArrayMember(Json::Value& parent, const char* key);

// Conversions. Null and values of the wrong kind give def; numbers of any kind are accepted and
// truncated toward zero; booleans read as 0 and 1.
long long ToInt64(const Json::Value& v, long long def = 0);
// The low 32 bits of ToInt64 (integers that do not fit keep their low bits, as a cast would).
int ToInt(const Json::Value& v, int def = 0);
// The low 8 and 16 bits: the stored width of byte and 16-bit fields.
std::uint8_t ToByte(const Json::Value& v);
std::uint16_t ToWord(const Json::Value& v);
// Booleans as they are, numbers as non-zero; anything else def.
bool ToBool(const Json::Value& v, bool def = false);
// Strings as they are; numbers and booleans as their decimal text; null and containers give def.
std::string ToString(const Json::Value& v, const std::string& def = std::string());

}  // namespace jsonx
