// The macro files behind the macro editor, apart from any view: the macro list file
// "macro.config" ({"MacroInfo": [{"Guid", "MacroName"}]}) and one "<Guid>.mac" file per macro
// ({"Events": [...], "Guid", "MacroName", "Version": 64}), how an event object is shown in an
// action row, and the check every imported macro file passes before anything is added.
//
// A macro id names a file only when it is a plain file stem: an id read from a file that would
// lead out of the macro folder ("../x", a slash, a zero character) names no file, so nothing is
// written, copied or deleted for it.
#pragma once

#include <json/json.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "link/JsonFileUtil.h"
#include "platform/core/DuiString.h"

namespace macro {

inline constexpr int kMaxMacros = 50;
inline constexpr int kMaxActions = 250;
inline constexpr int kMacroFileVersion = 64;
inline constexpr int kMaxDelay = 65535;
inline constexpr int kMinMoveDistance = 1;
inline constexpr int kMaxMoveDistance = 255;
inline constexpr const wchar_t* kConfigFileName = L"macro.config";
inline constexpr const char* kMacroExtension = ".mac";

// True when the id may name a file in the macro folder.
bool IsUsableMacroId(const std::string& id);
// The folder's "<id>.mac"; empty when the id is not usable (or the folder is empty).
std::filesystem::path MacroFilePath(const CDuiString& folder, const std::string& id);
std::filesystem::path ConfigFilePath(const CDuiString& folder);
// Removes the folder's file of the id, when the id names one; a missing file is no error.
void RemoveMacroFile(const CDuiString& folder, const std::string& id);
// Copies source whole onto target (replaced atomically); false, with target untouched, when
// either path is empty or the copy failed.
bool CopyMacroFile(const std::filesystem::path& source, const std::filesystem::path& target);
// The default name of a new macro: "Macro#<counter>".
CDuiString DefaultMacroName(int counter);

// "macro.config" as read: doc is an object whose "MacroInfo" (when present) is an array.
// damaged is set when the file exists but is unreadable, is no JSON, or has another shape; doc is
// then an empty object, and the caller keeps the damaged file aside before writing a new one.
struct MacroConfig {
    Json::Value doc{Json::objectValue};
    bool damaged = false;
    // The file doc was read from: its rewrite keeps that file's permissions.
    CJsonFileUtil::FileStamp read;
};
MacroConfig ReadMacroConfig(const CDuiString& folder);
// Writes the document whole (atomically); a damaged file read before is first kept as
// "macro.config.bad". False when the write failed.
bool WriteMacroConfig(const CDuiString& folder, const MacroConfig& config);
// Entry i's "MacroName" and "Guid" as text (empty when missing or not a string).
CDuiString EntryName(const Json::Value& doc, int index);
std::string EntryId(const Json::Value& doc, int index);

// The delay of an event as a reader takes it: the string form of "Delay" read as leading decimal
// digits (a number written by the device read-back reads the same as a string); 0 when there are
// none. Saturates at the int range.
long long DelayOf(const Json::Value& event);
// Leading decimal digits of text after blanks, with an optional sign: 0 without digits,
// saturating at the 64-bit range.
long long LeadingNumber(std::wstring_view text);

// How an action row shows an event: the name label's style and language key (empty when no
// table row matches), the action label's style and text (a move's distance), the delay shown.
struct RowLook {
    const wchar_t* nameStyle = nullptr;
    const wchar_t* nameKey = nullptr;
    const wchar_t* actionStyle = nullptr;
    CDuiString actionText;
    int delay = 0;
};
RowLook DescribeEvent(const Json::Value& event);

// An event object {"Action", "Button", "Delay", "Type"}; "Delay" as given.
Json::Value MakeEvent(bool down, int button, int type, const Json::Value& delay);

// What the import check found.
enum class MacroFileCheck {
    Ok,
    Unreadable,      // missing, not a regular file, or too large
    NotJson,         // no JSON text
    NotObject,       // the document is no object
    EventsNotArray,  // "Events" is present but no array
    TooManyEvents,   // more than kMaxActions events
    BadEvent,        // an event is no object, its "Type" is not 1, 4, 5, 9 or 10, or a member has
                     // a kind no reader takes
};
// Checks a macro file's text; doc gets the parsed document when it is Ok. A document without
// "Events" is an empty macro and passes.
MacroFileCheck CheckMacroText(std::string_view text, Json::Value* doc = nullptr);
MacroFileCheck CheckMacroFile(const std::filesystem::path& path, Json::Value* doc = nullptr);

// The one reader of a macro file's document, for the import check and the editor's loader alike,
// so a file that passes the check shows what it holds. Ok (doc set), Unreadable (missing, not a
// regular file, empty or too large) or NotJson: no JSON text, a zero byte with text behind it
// (zero bytes at the end are padding and are dropped), or a name or text that is not UTF-8 or
// holds a zero character. *origin, when given, describes the file read.
MacroFileCheck ReadMacroDocument(const std::filesystem::path& path, Json::Value* doc,
                                 core::FileOrigin* origin = nullptr);
MacroFileCheck ParseMacroDocument(std::string_view text, Json::Value* doc);

}  // namespace macro
