/*
 * Implements the accessors declared in JsonHelpers.h so that no call reaches a jsoncpp member that
 * could throw. Every lookup checks the value's kind first and falls back to one shared static
 * null. Get and At only read, while Touch, TouchObject and TouchArray insert absent keys, and
 * MakeObject and MakeArray replace values of the wrong kind. The conversions switch on the stored
 * type and call only accessors that are valid for it.
 */
#include "link/JsonHelpers.h"

#include <cmath>

namespace jsonx {

// A function-local static is built once on first use, so references handed out by Get, At and
// Touch stay valid for the whole program.
const Json::Value& Null() {
    static const Json::Value null;
    return null;
}

const Json::Value& Get(const Json::Value& v, const char* key) {
    if (!v.isObject()) {
        return Null();
    }
    // find with an explicit end looks the key up without inserting it and gives a null pointer
    // when it is absent; the key must be zero-terminated for the length.
    const Json::Value* found = v.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : Null();
}

const Json::Value& At(const Json::Value& v, Json::ArrayIndex index) {
    // The bounds check comes first, so an index at or past size gives the shared null instead of
    // reaching v[index].
    if (!v.isArray() || index >= v.size()) {
        return Null();
    }
    return v[index];
}

const Json::Value& Touch(Json::Value& obj, const char* key) {
    if (!obj.isObject()) {
        return Null();
    }
    // The non-const operator[] inserts an absent key as null, which is what puts it into the next
    // save; the reference is returned const.
    return obj[key];
}

Json::Value* TouchObject(Json::Value& obj, const char* key) {
    if (!obj.isObject()) {
        return nullptr;
    }
    // The member is inserted even when the result is a null pointer, so the key still appears in
    // the document.
    Json::Value& m = obj[key];
    return m.isObject() ? &m : nullptr;
}

Json::Value* TouchArray(Json::Value& obj, const char* key) {
    if (!obj.isObject()) {
        return nullptr;
    }
    Json::Value& m = obj[key];
    return m.isArray() ? &m : nullptr;
}

Json::Value& MakeObject(Json::Value& v) {
    if (!v.isObject()) {
        // Any other kind is discarded whole: a number 5 or an array becomes {}.
        v = Json::Value(Json::objectValue);
    }
    return v;
}

Json::Value& MakeArray(Json::Value& v) {
    if (!v.isArray()) {
        v = Json::Value(Json::arrayValue);
    }
    return v;
}

Json::Value& ObjectMember(Json::Value& parent, const char* key) {
    // For example, parent 3 and key "A" become {"A": {}}, while an existing object member "A" is
    // kept as it is.
    return MakeObject(MakeObject(parent)[key]);
}

Json::Value& ArrayMember(Json::Value& parent, const char* key) {
    return MakeArray(MakeObject(parent)[key]);
}

long long ToInt64(const Json::Value& v, long long def) {
    switch (v.type()) {
        case Json::intValue:
            return static_cast<long long>(v.asLargestInt());
        case Json::uintValue:
            // Values above the signed range keep their bit pattern; callers truncate anyway.
            return static_cast<long long>(v.asLargestUInt());
        case Json::realValue: {
            double d = v.asDouble();
            // 9.2e18 is just below 2^63, so the cast stays in range; NaN, infinities and larger
            // magnitudes give def, and 3.9 gives 3, -3.9 gives -3.
            if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) {
                return def;
            }
            return static_cast<long long>(d);
        }
        case Json::booleanValue:
            return v.asBool() ? 1 : 0;
        default:
            return def;
    }
}

int ToInt(const Json::Value& v, int def) {
    // The detour through uint32 keeps the low 32 bits, so 4294967297 gives 1; def passes through
    // ToInt64 unchanged.
    return static_cast<int>(static_cast<std::uint32_t>(ToInt64(v, def)));
}

std::uint8_t ToByte(const Json::Value& v) {
    return static_cast<std::uint8_t>(ToInt64(v, 0));
}

std::uint16_t ToWord(const Json::Value& v) {
    return static_cast<std::uint16_t>(ToInt64(v, 0));
}

bool ToBool(const Json::Value& v, bool def) {
    switch (v.type()) {
        case Json::booleanValue:
            return v.asBool();
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
            // Numbers are compared through asDouble, so 0.5 counts as true.
            return v.asDouble() != 0.0;
        default:
            return def;
    }
}

std::string ToString(const Json::Value& v, const std::string& def) {
    switch (v.type()) {
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            // getString gives both ends, so a string that holds zero bytes is copied whole.
            if (v.getString(&begin, &end) && begin) {
                return std::string(begin, end);
            }
            return std::string();
        }
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
        case Json::booleanValue:
            return v.asString();
        default:
            return def;
    }
}

}  // namespace jsonx
