/*
 * Keeps the macro folder's files: the list file naming every macro, and one file per macro named
 * by its id. An id that is not a plain file stem gives an empty path, so nothing is touched for
 * it. The list file is read into a MacroConfig that remembers damage, and a damaged file is kept
 * aside before its rewrite. Macro text goes through one path: a size-capped read,
 * ParseMacroDocument, then CheckMacroText's shape checks for imports. IntOf and LeadingNumber read
 * numbers from any JSON kind, and DescribeEvent maps an event to its row's look.
 */
#include "macro/MacroFile.h"

#include <climits>
#include <cwchar>
#include <system_error>
#include <vector>

#include "link/JsonFileUtil.h"
#include "link/Profiledata.h"
#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/core/SaveRefusals.h"
#include "tables/KeyTables.h"

namespace macro {

namespace {

// Macro files the editor writes are a few kilobytes; an import beyond this is refused unread.
constexpr std::size_t kMaxMacroFileSize = std::size_t{1} << 20;

// The same style names the recording handlers use, so a loaded row and a recorded one look alike.
constexpr const wchar_t* kKeyboardStyle = L"macro_label_keyboard_style";
constexpr const wchar_t* kMouseStyle = L"macro_label_mouse_style";
constexpr const wchar_t* kDownStyle = L"macro_label_down_style";
constexpr const wchar_t* kUpStyle = L"macro_label_up_style";
constexpr const wchar_t* kTextStyle = L"macro_label_text_style";

// A member as an integer, the way the readers take it.
long long IntOf(const Json::Value& v) {
    // Any value that fits a signed 64-bit integer is taken as is; an unsigned value reaching here
    // is above LLONG_MAX and saturates.
    if (v.isInt64()) {
        return v.asInt64();
    }
    if (v.isUInt64()) {
        return LLONG_MAX;
    }
    if (v.isDouble()) {
        const double d = v.asDouble();
        // Only NaN fails d == d and reads as 0; other doubles saturate beyond about 9.2e18 either
        // way and otherwise truncate toward zero, so 12.9 gives 12 and -3.7 gives -3.
        if (!(d == d)) {
            return 0;
        }
        return d >= 9.2e18 ? LLONG_MAX : (d <= -9.2e18 ? LLONG_MIN : static_cast<long long>(d));
    }
    if (v.isString()) {
        // A string reads as its leading decimal digits: "250ms" gives 250, "abc" gives 0.
        return LeadingNumber(CDuiString::FromUtf8(v.asString()).str());
    }
    if (v.isBool()) {
        return v.asBool() ? 1 : 0;
    }
    return 0;
}

bool IsDown(const Json::Value& event) {
    const Json::Value& action = event["Action"];
    // Only the exact lowercase "down" is a press; a missing, differently cased or non-string
    // "Action" counts as a release.
    return action.isString() && action.asString() == "down";
}

}  // namespace

bool IsUsableMacroId(const std::string& id) {
    return !id.empty() && CBasicProfiledata::IsSafeFileStem(id);
}

std::filesystem::path MacroFilePath(const CDuiString& folder, const std::string& id) {
    // An empty result is the signal callers test: folder F with id "abc" gives F\abc.mac, while an
    // empty or unusable id gives an empty path.
    if (folder.IsEmpty() || !IsUsableMacroId(id)) {
        return {};
    }
    return core::ToPath(folder) / (id + kMacroExtension);
}

std::filesystem::path ConfigFilePath(const CDuiString& folder) {
    return core::ToPath(folder) / core::ToPath(kConfigFileName);
}

void RemoveMacroFile(const CDuiString& folder, const std::string& id) {
    const std::filesystem::path file = MacroFilePath(folder, id);
    if (!file.empty()) {
        // The error_code overload keeps a missing or locked file from throwing; the outcome is not
        // looked at.
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
}

bool CopyMacroFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    std::string error;
    // The short-circuit skips the copy for an empty path, so the logged error text is then empty.
    if (source.empty() || target.empty() || !core::CopyFileWhole(source, target, &error)) {
        core::OutputDebugString(L"macro: copy failed: " + CDuiString::FromUtf8(error).str() +
                                L"\n");
        return false;
    }
    return true;
}

CDuiString DefaultMacroName(int counter) {
    // 32 wide characters hold "Macro#" with any int; the longest, "Macro#-2147483648", has 17.
    wchar_t buf[32];
    std::swprintf(buf, 32, L"Macro#%d", counter);
    return buf;
}

MacroConfig ReadMacroConfig(const CDuiString& folder) {
    MacroConfig out;
    CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
    Json::Value doc =
        CJsonFileUtil::ReadJsonFileAt(ConfigFilePath(folder), state, nullptr, &out.read);
    // A missing file is no damage: out stays an empty object, so the first write creates the file.
    if (state == CJsonFileUtil::ReadState::Missing) {
        return out;
    }
    // A failed read, a non-object, or a "MacroInfo" that is neither absent, an array nor null
    // marks the file damaged, and doc stays empty.
    const bool shaped =
        state == CJsonFileUtil::ReadState::Ok && doc.isObject() &&
        (!doc.isMember("MacroInfo") || doc["MacroInfo"].isArray() || doc["MacroInfo"].isNull());
    if (!shaped) {
        out.damaged = true;
        return out;
    }
    out.doc = doc;
    return out;
}

bool WriteMacroConfig(const CDuiString& folder, const MacroConfig& config) {
    const std::filesystem::path path = ConfigFilePath(folder);
    if (config.damaged && !core::KeepAsideForSave(path)) {
        // A damaged list that cannot be kept is not replaced either.
        return false;
    }
    // The folder is created first; its result is not checked, as a write into a missing folder
    // returns false on its own.
    core::EnsureDir(core::ToPath(folder));
    // A damaged file kept aside is replaced by a new list, not rewritten.
    return CJsonFileUtil::WriteJsonFileAt(
        path, config.doc, nullptr, config.damaged ? core::FileOrigin{} : config.read.Origin());
}

CDuiString EntryName(const Json::Value& doc, int index) {
    const Json::Value& list = doc["MacroInfo"];
    // A negative or past-the-end index, or a "MacroInfo" that is no array, yields the empty name.
    if (!list.isArray() || index < 0 || index >= static_cast<int>(list.size())) {
        return {};
    }
    const Json::Value& entry = list[index];
    if (!entry.isObject() || !entry["MacroName"].isString()) {
        return {};
    }
    return JsonToDuiString(entry["MacroName"].asString());
}

std::string EntryId(const Json::Value& doc, int index) {
    const Json::Value& list = doc["MacroInfo"];
    if (!list.isArray() || index < 0 || index >= static_cast<int>(list.size())) {
        return {};
    }
    const Json::Value& entry = list[index];
    if (!entry.isObject() || !entry["Guid"].isString()) {
        return {};
    }
    return entry["Guid"].asString();
}

long long LeadingNumber(std::wstring_view text) {
    std::size_t i = 0;
    // Blanks are the space and the characters from tab through carriage return.
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const int digit = text[i] - L'0';
        // Tested before multiplying. With value 922337203685477580 and digit 8 the bound is
        // 922337203685477579, so "-9223372036854775808" saturates to LLONG_MIN instead of
        // overflowing.
        if (value > (LLONG_MAX - digit) / 10) {
            return negative ? LLONG_MIN : LLONG_MAX;
        }
        value = value * 10 + digit;
    }
    // Without digits the loop never runs, so "", "+" and "x1" all give 0.
    return negative ? -value : value;
}

long long DelayOf(const Json::Value& event) {
    // A non-object event, such as a number inside "Events", has delay 0.
    if (!event.isObject()) {
        return 0;
    }
    return IntOf(event["Delay"]);
}

RowLook DescribeEvent(const Json::Value& event) {
    RowLook look;
    if (!event.isObject()) {
        // A non-object event gets only the release style, with no name style or key.
        look.actionStyle = kUpStyle;
        return look;
    }
    const bool down = IsDown(event);
    const long long type = IntOf(event["Type"]);
    const long long button = IntOf(event["Button"]);
    look.actionStyle = down ? kDownStyle : kUpStyle;
    const long long delay = DelayOf(event);
    // The shown delay is clamped to 0..kMaxDelay: "70000" shows 65535, -5 shows 0.
    look.delay = delay < 0 ? 0 : (delay > kMaxDelay ? kMaxDelay : static_cast<int>(delay));
    switch (type) {
        case MacroEventKey:
            look.nameStyle = kKeyboardStyle;
            // Ordinary keys follow the modifier rows and match on Value2 with Value1 zero; the
            // first matching row names the key.
            for (int row = KeyModifierRowCount; row < KeyCodeTableCount; ++row) {
                const KeyCodeRecord& k = KeyCodeTable[row];
                if (k.Kind == KeyKindKeyboard && k.Value1 == 0 && k.Value2 == button) {
                    look.nameKey = KeyNameTable[row];
                    break;
                }
            }
            break;
        case MacroEventModifier:
            look.nameStyle = kKeyboardStyle;
            // Modifiers are the first KeyModifierRowCount rows, matched on Value1 with Value2
            // zero.
            for (int row = 0; row < KeyModifierRowCount; ++row) {
                const KeyCodeRecord& k = KeyCodeTable[row];
                if (k.Kind == KeyKindKeyboard && k.Value2 == 0 && k.Value1 == button) {
                    look.nameKey = KeyNameTable[row];
                    break;
                }
            }
            break;
        case MacroEventMouseButton:
            look.nameStyle = kMouseStyle;
            // Button events search only the rows before the last five, by button bit; the first
            // match gives the name.
            for (int row = 0; row < MouseCodeTableCount - 5; ++row) {
                if (MouseCodeTable[row].ButtonBit == button) {
                    look.nameKey = MouseActionNameTable[row];
                    break;
                }
            }
            break;
        case MacroEventMoveX:
        case MacroEventMoveY: {
            look.nameStyle = kMouseStyle;
            // A move row is found by type byte, the event type plus the press bit for "down",
            // among the four rows from MouseCodeTableCount - 5 to MouseCodeTableCount - 2.
            const long long typeByte = type | (down ? MacroEventPressBit : 0);
            for (int row = MouseCodeTableCount - 5; row <= MouseCodeTableCount - 2; ++row) {
                if (MouseCodeTable[row].TypeByte == typeByte) {
                    look.nameKey = MouseActionNameTable[row];
                    break;
                }
            }
            look.actionStyle = kTextStyle;
            // For a move, "Button" holds the distance, shown in the action label: Button 12 shows
            // "12".
            look.actionText = CDuiString::FromUtf8(std::to_string(button));
            break;
        }
        case MacroEventMouseOther2:
        case MacroEventMouseOther3:
            // These two kinds get both styles but no name key.
            look.nameStyle = kMouseStyle;
            look.actionStyle = kTextStyle;
            break;
        default:
            break;
    }
    return look;
}

Json::Value MakeEvent(bool down, int button, int type, const Json::Value& delay) {
    Json::Value event(Json::objectValue);
    event["Action"] = down ? "down" : "up";
    event["Button"] = button;
    event["Delay"] = delay;
    event["Type"] = type;
    return event;
}

namespace {

// Names and texts that a wide string carries back unchanged: UTF-8 without a zero character.
bool TextsRoundTrip(const Json::Value& root) {
    // A string passes when it has no zero byte and is valid UTF-8.
    auto clean = [](std::string_view s) {
        return s.find('\0') == std::string_view::npos && IsValidUtf8(s);
    };
    // The tree is walked with an explicit stack rather than recursion, so nesting depth does not
    // grow the call stack.
    std::vector<const Json::Value*> pending{&root};
    while (!pending.empty()) {
        const Json::Value& v = *pending.back();
        pending.pop_back();
        if (v.isString()) {
            const char* begin = nullptr;
            const char* end = nullptr;
            if (v.getString(&begin, &end) && !clean(std::string_view(begin, end - begin))) {
                return false;
            }
        } else if (v.isObject()) {
            for (auto it = v.begin(); it != v.end(); ++it) {
                // Member names are checked as well as values, since both become wide strings.
                if (!clean(it.name())) {
                    return false;
                }
                pending.push_back(&*it);
            }
        } else if (v.isArray()) {
            for (const Json::Value& child : v) {
                pending.push_back(&child);
            }
        }
    }
    return true;
}

}  // namespace

MacroFileCheck ParseMacroDocument(std::string_view text, Json::Value* doc) {
    // Zero bytes at the end are padding; one with text behind it would let two readers see two
    // different documents.
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) {
        if (text.find_first_not_of('\0', zero) != std::string_view::npos) {
            return MacroFileCheck::NotJson;
        }
        // "{}\0\0" becomes "{}"; "{}\0x" has already returned NotJson above.
        text = text.substr(0, zero);
    }
    Json::Value parsed;
    // Text that was only zero bytes is empty here and counts as NotJson.
    if (text.empty() || !CJsonFileUtil::ParseText(text, parsed) || !TextsRoundTrip(parsed)) {
        return MacroFileCheck::NotJson;
    }
    if (doc != nullptr) {
        *doc = std::move(parsed);
    }
    return MacroFileCheck::Ok;
}

MacroFileCheck ReadMacroDocument(const std::filesystem::path& path, Json::Value* doc,
                                 core::FileOrigin* origin) {
    std::string text;
    // An empty file is Unreadable, not NotJson; origin is filled by the same read.
    if (path.empty() || !core::ReadWholeFile(path, text, kMaxMacroFileSize, nullptr, origin) ||
        text.empty()) {
        return MacroFileCheck::Unreadable;
    }
    return ParseMacroDocument(text, doc);
}

MacroFileCheck CheckMacroText(std::string_view text, Json::Value* doc) {
    Json::Value parsed;
    // Parsing comes first, so zero-byte or UTF-8 failures answer NotJson before any shape check.
    if (const MacroFileCheck read = ParseMacroDocument(text, &parsed); read != MacroFileCheck::Ok) {
        return read;
    }
    if (!parsed.isObject()) {
        return MacroFileCheck::NotObject;
    }
    if (parsed.isMember("Events")) {
        const Json::Value& events = parsed["Events"];
        if (!events.isArray()) {
            return MacroFileCheck::EventsNotArray;
        }
        // More than kMaxActions events is refused even when each event is well formed.
        if (events.size() > static_cast<Json::ArrayIndex>(kMaxActions)) {
            return MacroFileCheck::TooManyEvents;
        }
        for (const Json::Value& event : events) {
            if (!event.isObject()) {
                return MacroFileCheck::BadEvent;
            }
            const Json::Value& type = event["Type"];
            // Type must be an integer; a string such as "4" is refused.
            if (!type.isIntegral()) {
                return MacroFileCheck::BadEvent;
            }
            // A value that fits only unsigned becomes -1 and fails the type test below.
            const long long t = type.isInt64() ? type.asInt64() : -1;
            if (t != MacroEventMouseButton && t != MacroEventMoveX && t != MacroEventMoveY &&
                t != MacroEventModifier && t != MacroEventKey) {
                return MacroFileCheck::BadEvent;
            }
            // Button, Action and Delay are checked only when present; a missing one passes, since
            // IntOf and IsDown read absence as 0 or a release.
            if (event.isMember("Button") && !event["Button"].isNumeric()) {
                return MacroFileCheck::BadEvent;
            }
            if (event.isMember("Action") && !event["Action"].isString()) {
                return MacroFileCheck::BadEvent;
            }
            const Json::Value& delay = event["Delay"];
            // Delay may be a string or a number, the two kinds DelayOf reads.
            if (event.isMember("Delay") && !delay.isString() && !delay.isNumeric()) {
                return MacroFileCheck::BadEvent;
            }
        }
    }
    if (doc != nullptr) {
        *doc = std::move(parsed);
    }
    return MacroFileCheck::Ok;
}

MacroFileCheck CheckMacroFile(const std::filesystem::path& path, Json::Value* doc) {
    std::string text;
    if (path.empty() || !core::ReadWholeFile(path, text, kMaxMacroFileSize)) {
        return MacroFileCheck::Unreadable;
    }
    return text.empty() ? MacroFileCheck::Unreadable : CheckMacroText(text, doc);
}

}  // namespace macro
