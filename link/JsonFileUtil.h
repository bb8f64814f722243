// JSON files and the text conversions used at every access to JSON text and control names.
//
// Every file the program keeps (profiles, the profile list, macro files, recoil files, colour
// lists, the language list, the update time) is a UTF-8 JSON document read and written whole here.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "link/ProfileRecords.h"
#include "platform/core/DuiString.h"
#include "platform/core/FileIo.h"

class CJsonFileUtil {
public:
    // How a read went; the profile data tells a missing file from a damaged one with it.
    enum class ReadState {
        Ok,          // parsed
        Missing,     // no such file
        Unreadable,  // exists but cannot be opened or read whole, is empty or beyond kMaxFileSize
        Unparsable,  // read, but the text is no JSON
    };
    // Larger files are not read (no file of the program comes near this size), and no file is
    // written that would be larger: the program never writes what it would then refuse to read.
    static constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

    // What a file was when it was read or written, enough to tell later whether anything has
    // replaced or changed it since: its identity (device and inode), size, and modification and
    // change times to the nanosecond, with a hash of its bytes for the times that are too recent to
    // tell a later change within the same clock tick apart.
    struct FileStamp {
        bool known = false;  // false: nothing is known about the file (compares unchanged never)
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        std::uint64_t hash = 0;  // of all the bytes, those after a zero byte included
        bool recent = true;  // the times alone cannot show a later change; the bytes are compared
        std::uint32_t mode = 0;  // the permission bits

        // The file as a write of what was read from it takes it (see core::WriteFileAtomic).
        core::FileOrigin Origin() const { return {known, static_cast<mode_t>(mode)}; }
    };

    // The whole file parsed (comments allowed). A missing, empty, unreadable or unparsable file
    // gives null; the path (and for bad text "json 格式有误，无法解析出json对象") goes to the
    // debug output. Never throws.
    static Json::Value ReadJsonFile(const CDuiString& path);
    // rewriteKeepsText, when given, tells whether writing the value back would keep everything
    // the file holds: false unless the read went Ok and the file is well-formed UTF-8 JSON with
    // nothing after the value (nor after a zero byte), no member named twice, and no string the
    // writer would give back changed. stamp, when given, describes the file as it was read (known
    // only when its bytes were read).
    static Json::Value ReadJsonFileAt(const std::filesystem::path& path, ReadState& state,
                                      bool* rewriteKeepsText = nullptr, FileStamp* stamp = nullptr);

    // True when the file at path is still the one the stamp describes: same file, size and times
    // and, while the stamp is recent, the same bytes. Never true for an unknown stamp. A check
    // that had to compare the bytes may find the times old enough to drop that need.
    static bool Unchanged(const std::filesystem::path& path, FileStamp& stamp);

    // For a value read from path as the stamp describes it: whether writing the value back would
    // keep everything the file holds (as rewriteKeepsText of ReadJsonFileAt tells). unchanged is
    // false, and so is the result, when the file is no longer the one the stamp describes.
    static bool RewriteKeepsFile(const std::filesystem::path& path, const FileStamp& stamp,
                                 const Json::Value& value, bool& unchanged);

    // The file's bytes up to the first zero byte; empty when it cannot be opened or read whole
    // (or is larger than kMaxFileSize).
    // Writes "readjsonFile 错误码：：<errno>" to the debug output on every call.
    static std::string readjsonFile(const CDuiString& path);

    // Writes the value in the styled form (members sorted, three-space indentation) followed by
    // one more line end. The file is replaced atomically: a crash or a full disk leaves the old
    // file. Returns false (and reports it to the debug output) when the write failed or the text
    // is one the reader would refuse (see FileText); the old file is then untouched. stamp, when
    // given, describes the file written. readFrom is the file the value was read from, whose
    // permissions the new file takes (core::WriteFileAtomic): a value read, changed and written
    // back passes the stamp of its read (FileStamp::Origin).
    // Every file written so is one the user keeps: each outcome is noted (core::NoteSave), so a
    // save that did not happen is told to the user, once, naming the file.
    static bool WriteJsonFile(const CDuiString& path, const Json::Value& value,
                              const core::FileOrigin& readFrom = {});
    static bool WriteJsonFileAt(const std::filesystem::path& path, const Json::Value& value,
                                FileStamp* stamp = nullptr, const core::FileOrigin& readFrom = {});
    // As WriteJsonFileAt, for a file the user chose outside the program's folders (an export):
    // its outcome is the caller's to tell, and nothing is noted.
    static bool ExportJsonFile(const std::filesystem::path& path, const Json::Value& value,
                               const core::FileOrigin& readFrom = {});
    // The two halves of WriteJsonFileAt, for callers that must know the text can be written before
    // they change anything else. FileText gives the text WriteJsonFileAt writes; false (text
    // empty, the reason in the debug output for path) when the reader would refuse it: larger than
    // kMaxFileSize, or holding an infinite number (which the writer gives in a form no reader
    // accepts). FileText notes nothing: a caller that refuses the save on its answer notes it.
    // WriteFileTextAt notes its outcome as WriteJsonFileAt does.
    static bool FileText(const std::filesystem::path& path, const Json::Value& value,
                         std::string& text);
    static bool WriteFileTextAt(const std::filesystem::path& path, std::string_view text,
                                FileStamp* stamp = nullptr, const core::FileOrigin& readFrom = {});

    // The styled text that WriteJsonFile writes.
    static std::string StyledText(const Json::Value& value);
    // Parses text as ReadJsonFile does (false, out null, on bad text; never throws).
    static bool ParseText(std::string_view text, Json::Value& out);

    // Makes the value what reading back its written form gives, where that is a matter of number
    // kinds (an unsigned integer within the signed range reads back signed), and tells whether
    // everything else reads back the same too: false when a string or member name is not valid
    // UTF-8, a name holds a zero character, or a number is infinite or not a number.
    static bool MatchReadBack(Json::Value& value);

    // A new id from the local time, "%d_%02d_%02d_%02d_%02d_%02d_%03d" (year, month, day, hour,
    // minute, second, millisecond). Ids are unique within the process: a second id in the same
    // millisecond (or after the clock went back) takes the next millisecond after the last one.
    static std::string MakeTimeStamp();

    // The file name of a path without folder and extension.
    static CDuiString GetFileTitle(const CDuiString& path);
};

// The value becomes a JSON string holding the UTF-8 form of the text; returns it.
Json::Value& JsonFromWide(Json::Value& out, const CDuiString& wide);
// The UTF-8 form of the text.
std::string JsonFromWide(const CDuiString& wide);
// The wide form of UTF-8 text (typically a JSON string value); each ill-formed part becomes
// U+FFFD (see Utf8ToWide).
CDuiString JsonToDuiString(std::string_view utf8);
// The wide form of zero-terminated UTF-8 text, as JsonToDuiString.
std::wstring Utf8ToCStringW(const char* utf8);

// True when the text is empty after removing white space (iswspace) from both ends.
bool IsBlankString(const CDuiString& text);

// Splits a control name at its last underscore: prefix up to and including it, number the decimal
// value of the rest (leading blanks and a sign accepted, stops at the first non-digit, 0 when there
// is none, saturating at the int range). False, outputs untouched, without an underscore.
bool SplitIndexedName(const CDuiString& name, CDuiString& prefix, int& number);

// {"Action": "down"/"up", "Button": code, "Delay": ms, "Type": type without the press bit}.
void MacroEventToJson(const MacroEvent& ev, Json::Value& out);
// Reads both forms of "Delay" (number or decimal text), clamped to 0..65535. "Action" must be
// exactly "down" for a press; missing members read 0. Always true.
bool MacroEventFromJson(const Json::Value& obj, MacroEvent& ev);

// Reads count per-LED light records from a "LightList" array into out (grown to count when
// shorter). A null, missing or non-object element clears the light fields and the present flag;
// the other fields keep their values. Always true.
bool ParseLedEffectList(const Json::Value& list, std::vector<LightInfo>& out, int count);
