#include "link/JsonFileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

#include "link/JsonHelpers.h"
#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/core/SaveRefusals.h"

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) {
            std::fclose(f);
        }
    }
};

// Reads the whole file as it is, zero bytes included. errorCode receives errno of the failing step
// (0 on success); info, when given, the file's status as it was opened.
bool ReadFileBytes(const fs::path& path, std::string& bytes, int& errorCode,
                   struct stat* info = nullptr) {
    bytes.clear();
    errno = 0;
    // Without O_NONBLOCK opening a named pipe would wait for a writer, without bound; for regular
    // files the flag changes nothing.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        errorCode = errno;
        return false;
    }
    // Only regular files: a folder, a pipe or a device node would report a meaningless size.
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        errorCode = errno ? errno : EISDIR;
        ::close(fd);
        return false;
    }
    if (info) {
        *info = status;
    }
    std::unique_ptr<std::FILE, FileCloser> f(fdopen(fd, "rb"));
    if (!f) {
        errorCode = errno;
        ::close(fd);
        return false;
    }
    if (std::fseek(f.get(), 0, SEEK_END) != 0) {
        errorCode = errno;
        return false;
    }
    long size = std::ftell(f.get());
    if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) {
        errorCode = errno;
        return false;
    }
    // A size no JSON file of the program comes near (a sparse or foreign file) is not read into
    // memory at all.
    if (static_cast<unsigned long>(size) > CJsonFileUtil::kMaxFileSize) {
        errorCode = EFBIG;
        return false;
    }
    std::string read(static_cast<std::size_t>(size), '\0');
    std::size_t got = size > 0 ? std::fread(read.data(), 1, read.size(), f.get()) : 0;
    if (got != read.size()) {
        errorCode = errno ? errno : EIO;
        return false;
    }
    errorCode = 0;
    bytes = std::move(read);
    return true;
}

// The text of a file ends at its first zero byte; *cut tells whether bytes followed it.
void CutAtZero(std::string& text, bool* cut) {
    if (cut) {
        *cut = false;
    }
    std::size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        if (cut) {
            *cut = text.find_first_not_of('\0', zero) != std::string::npos;
        }
        text.resize(zero);
    }
}

bool ReadFileText(const fs::path& path, std::string& text, int& errorCode, bool* cut = nullptr) {
    if (cut) {
        *cut = false;
    }
    if (!ReadFileBytes(path, text, errorCode)) {
        return false;
    }
    CutAtZero(text, cut);
    return true;
}

std::int64_t Nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::int64_t NowNs() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

std::uint64_t HashBytes(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}

// File times come from a clock that advances in ticks (of a few milliseconds on local file
// systems, up to seconds on others): a file changed again within the tick of its last change keeps
// its times. Times this close to the moment they were looked at do not prove that nothing changed.
constexpr std::int64_t kTimeTickNs = std::int64_t{2} * 1000000000;

bool SameFile(const struct stat& info, const CJsonFileUtil::FileStamp& stamp) {
    return static_cast<std::uint64_t>(info.st_dev) == stamp.device &&
           static_cast<std::uint64_t>(info.st_ino) == stamp.inode &&
           static_cast<std::uint64_t>(info.st_size) == stamp.size &&
           Nanoseconds(info.st_mtim) == stamp.modifiedNs &&
           Nanoseconds(info.st_ctim) == stamp.changedNs;
}

// The stamp of a file whose status was taken at or after lookedAtNs.
CJsonFileUtil::FileStamp StampOf(const struct stat& info, std::uint64_t hash,
                                 std::int64_t lookedAtNs) {
    CJsonFileUtil::FileStamp stamp;
    stamp.known = true;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modifiedNs = Nanoseconds(info.st_mtim);
    stamp.changedNs = Nanoseconds(info.st_ctim);
    stamp.hash = hash;
    stamp.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
    // The change time is set by the system at every change of content, name or times and cannot
    // be set back by a program; the modification time can, so both are looked at.
    stamp.recent =
        stamp.changedNs > lookedAtNs - kTimeTickNs || stamp.modifiedNs > lookedAtNs - kTimeTickNs;
    return stamp;
}

void DebugPath(const fs::path& path) {
    core::OutputDebugString(std::string_view(path.string()));
    core::OutputDebugString(std::string_view("\n"));
}

int SaturatingToInt(long long v) {
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

// Decimal text to a number the way the C library's atoi reads it (leading blanks, a sign, digits
// up to the first other character), saturating instead of overflowing.
template <typename Ch, typename IsSpace>
long long ParseLeadingInt(std::basic_string_view<Ch> s, IsSpace isSpace) {
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i])) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == Ch('+') || s[i] == Ch('-'))) {
        negative = s[i] == Ch('-');
        ++i;
    }
    long long value = 0;
    constexpr long long kLimit = 1LL << 40;  // far beyond any int; stops growth
    for (; i < s.size() && s[i] >= Ch('0') && s[i] <= Ch('9'); ++i) {
        if (value < kLimit) {
            value = value * 10 + (s[i] - Ch('0'));
        }
    }
    return negative ? -value : value;
}

// True when writing value back gives everything text holds: the writer turns every string into
// UTF-8 escapes, drops text after the value, writes one member per name and cuts names at a zero
// character, so text that needs any of that is not written over without a copy.
bool RewriteKeepsText(std::string_view text, const Json::Value& value) {
    if (!IsValidUtf8(text)) {
        return false;
    }
    Json::CharReaderBuilder strict;
    strict["allowComments"] = true;
    strict["failIfExtra"] = true;
    strict["rejectDupKeys"] = true;
    strict["stackLimit"] = 500;
    std::unique_ptr<Json::CharReader> reader(strict.newCharReader());
    Json::Value parsed;
    std::string errors;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) {
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    // A text too large to be written at all is not read back either: the write will be refused.
    const std::string styled = CJsonFileUtil::StyledText(value);
    if (styled.size() >= CJsonFileUtil::kMaxFileSize) {
        return false;
    }
    Json::Value again;
    return CJsonFileUtil::ParseText(styled, again) && again == value;
}

// The writer gives an infinite number as "1e+9999" (or "-1e+9999"), which the reader refuses. The
// text is searched first, as the value holds one only where the text has these characters; the
// search starts at the plus sign, which is rare in JSON text, where digits are everywhere.
constexpr std::string_view kInfinityText = "+9999";

bool HoldsInfinity(const Json::Value& value) {
    std::vector<const Json::Value*> pending{&value};
    while (!pending.empty()) {
        const Json::Value& v = *pending.back();
        pending.pop_back();
        if (v.isDouble() && std::isinf(v.asDouble())) {
            return true;
        }
        if (v.isArray() || v.isObject()) {
            for (const Json::Value& child : v) {
                pending.push_back(&child);
            }
        }
    }
    return false;
}

}  // namespace

bool CJsonFileUtil::RewriteKeepsFile(const fs::path& path, const FileStamp& stamp,
                                     const Json::Value& value, bool& unchanged) {
    unchanged = false;
    if (!stamp.known) {
        return false;
    }
    std::string text;
    int err = 0;
    struct stat info {};
    if (!ReadFileBytes(path, text, err, &info) || !SameFile(info, stamp) ||
        HashBytes(text) != stamp.hash) {
        return false;
    }
    unchanged = true;
    bool cut = false;
    CutAtZero(text, &cut);
    return !text.empty() && !cut && RewriteKeepsText(text, value);
}

std::string CJsonFileUtil::readjsonFile(const CDuiString& path) {
    std::string text;
    int err = 0;
    bool ok = ReadFileText(core::ToPath(path), text, err);
    core::DebugPrintf(L"readjsonFile 错误码：：%d\n", err);
    return ok ? text : std::string();
}

bool CJsonFileUtil::ParseText(std::string_view text, Json::Value& out) {
    out = Json::Value();
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    builder["allowComments"] = true;
    builder["failIfExtra"] = false;
    builder["stackLimit"] = 500;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        Json::Value parsed;
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) {
            return false;
        }
        out = std::move(parsed);
        return true;
    } catch (const std::exception&) {
        // The reader throws on nesting deeper than its stack limit.
        out = Json::Value();
        return false;
    }
}

Json::Value CJsonFileUtil::ReadJsonFileAt(const fs::path& path, ReadState& state,
                                          bool* rewriteKeepsText, FileStamp* stamp) {
    std::string text;
    int err = 0;
    bool cut = false;
    struct stat info {};
    const std::int64_t lookedAt = stamp ? NowNs() : 0;
    bool ok = ReadFileBytes(path, text, err, &info);
    if (stamp) {
        *stamp = ok ? StampOf(info, HashBytes(text), lookedAt) : FileStamp{};
    }
    if (ok) {
        CutAtZero(text, &cut);
    }
    core::DebugPrintf(L"readjsonFile 错误码：：%d\n", err);
    if (rewriteKeepsText) {
        *rewriteKeepsText = false;
    }
    if (!ok || text.empty()) {
        std::error_code ec;
        state = (!ok && err == ENOENT) || !fs::exists(path, ec) ? ReadState::Missing
                                                                : ReadState::Unreadable;
        DebugPath(path);
        return Json::Value();
    }
    Json::Value value;
    if (!ParseText(text, value)) {
        state = ReadState::Unparsable;
        core::OutputDebugString(std::string_view(path.string()));
        core::OutputDebugString(std::string_view("json 格式有误，无法解析出json对象\r\n"));
        return Json::Value();
    }
    state = ReadState::Ok;
    if (rewriteKeepsText) {
        *rewriteKeepsText = !cut && RewriteKeepsText(text, value);
    }
    return value;
}

bool CJsonFileUtil::Unchanged(const fs::path& path, FileStamp& stamp) {
    if (!stamp.known) {
        return false;
    }
    const std::int64_t lookedAt = NowNs();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !SameFile(info, stamp)) {
        return false;
    }
    if (stamp.recent) {
        std::string bytes;
        int err = 0;
        struct stat readInfo {};
        if (!ReadFileBytes(path, bytes, err, &readInfo) || !SameFile(readInfo, stamp) ||
            HashBytes(bytes) != stamp.hash) {
            return false;
        }
        stamp.recent = StampOf(info, stamp.hash, lookedAt).recent;
    }
    return true;
}

Json::Value CJsonFileUtil::ReadJsonFile(const CDuiString& path) {
    ReadState state;
    return ReadJsonFileAt(core::ToPath(path), state);
}

std::string CJsonFileUtil::StyledText(const Json::Value& value) {
    Json::StyledWriter writer;
    return writer.write(value);
}

bool CJsonFileUtil::FileText(const fs::path& path, const Json::Value& value, std::string& text) {
    text = StyledText(value);
    text += '\n';
    std::string refused;
    if (text.size() > kMaxFileSize) {
        refused = std::to_string(text.size()) + " bytes, larger than the " +
                  std::to_string(kMaxFileSize) + " bytes any JSON file is read with";
    } else if (text.find(kInfinityText) != std::string::npos && HoldsInfinity(value)) {
        refused = "an infinite number, which no JSON reader accepts";
    }
    if (!refused.empty()) {
        core::OutputDebugString(
            std::string_view("WriteJsonFile refused: " + path.string() + ": " + refused + "\n"));
        text.clear();
        text.shrink_to_fit();
        return false;
    }
    return true;
}

namespace {

// The write itself, whoever's file it is.
bool WriteText(const fs::path& path, std::string_view text, CJsonFileUtil::FileStamp* stamp,
               const core::FileOrigin& readFrom) {
    if (stamp) {
        *stamp = CJsonFileUtil::FileStamp{};
    }
    // Whatever the caller made of the text, nothing goes to disk that the reader would refuse.
    if (text.size() > CJsonFileUtil::kMaxFileSize || text.empty()) {
        core::OutputDebugString(std::string_view("WriteJsonFile refused: " + path.string() + ": " +
                                                 std::to_string(text.size()) + " bytes\n"));
        return false;
    }
    std::string error;
    if (!core::WriteFileAtomic(path, text, &error, readFrom)) {
        core::OutputDebugString(
            std::string_view("WriteJsonFile failed: " + path.string() + ": " + error + "\n"));
        return false;
    }
    if (stamp) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            *stamp = StampOf(info, HashBytes(text), NowNs());
            // Another program may have replaced the file between the rename and this look at
            // it: until its bytes were seen to be these, nothing is taken from its times alone.
            stamp->recent = true;
        }
    }
    return true;
}

bool WriteValue(const fs::path& path, const Json::Value& value, CJsonFileUtil::FileStamp* stamp,
                const core::FileOrigin& readFrom) {
    std::string text;
    if (!CJsonFileUtil::FileText(path, value, text)) {
        if (stamp) {
            *stamp = CJsonFileUtil::FileStamp{};
        }
        return false;
    }
    return WriteText(path, text, stamp, readFrom);
}

}  // namespace

bool CJsonFileUtil::WriteFileTextAt(const fs::path& path, std::string_view text, FileStamp* stamp,
                                    const core::FileOrigin& readFrom) {
    // Every file written here is one the user keeps: a save that did not happen is told.
    return core::NoteSave(path, WriteText(path, text, stamp, readFrom));
}

bool CJsonFileUtil::WriteJsonFileAt(const fs::path& path, const Json::Value& value,
                                    FileStamp* stamp, const core::FileOrigin& readFrom) {
    return core::NoteSave(path, WriteValue(path, value, stamp, readFrom));
}

bool CJsonFileUtil::ExportJsonFile(const fs::path& path, const Json::Value& value,
                                   const core::FileOrigin& readFrom) {
    return WriteValue(path, value, nullptr, readFrom);
}

bool CJsonFileUtil::MatchReadBack(Json::Value& value) {
    // Text the writer gives back as it is: valid UTF-8 (checked in full only beyond ASCII) and, for
    // a member name, no zero character, at which the writer cuts names.
    auto keeps = [](const char* begin, const char* end, bool name) {
        for (const char* p = begin; p != end; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == 0 && name) {
                return false;
            }
            if (c >= 0x80) {
                std::string_view rest(p, static_cast<std::size_t>(end - p));
                return IsValidUtf8(rest) && (!name || rest.find('\0') == std::string_view::npos);
            }
        }
        return true;
    };
    // Iterative, with an explicit stack: a document may be nested as deep as the reader allows.
    bool same = true;
    std::vector<Json::Value*> pending;
    pending.reserve(64);
    pending.push_back(&value);
    while (!pending.empty()) {
        Json::Value& v = *pending.back();
        pending.pop_back();
        switch (v.type()) {
            case Json::uintValue:
                if (v.asLargestUInt() <=
                    static_cast<Json::LargestUInt>(Json::Value::maxLargestInt)) {
                    v = Json::Value(static_cast<Json::LargestInt>(v.asLargestUInt()));
                }
                break;
            case Json::realValue:
                same = same && std::isfinite(v.asDouble());
                break;
            case Json::stringValue: {
                const char* begin = nullptr;
                const char* end = nullptr;
                if (v.getString(&begin, &end) && begin) {
                    same = same && keeps(begin, end, false);
                }
                break;
            }
            case Json::arrayValue:
                for (Json::Value& child : v) {
                    pending.push_back(&child);
                }
                break;
            case Json::objectValue:
                for (auto it = v.begin(), last = v.end(); it != last; ++it) {
                    const char* end = nullptr;
                    const char* begin = it.memberName(&end);
                    same = same && (!begin || keeps(begin, end, true));
                    pending.push_back(&*it);
                }
                break;
            default:
                break;
        }
    }
    return same;
}

bool CJsonFileUtil::WriteJsonFile(const CDuiString& path, const Json::Value& value,
                                  const core::FileOrigin& readFrom) {
    return WriteJsonFileAt(core::ToPath(path), value, nullptr, readFrom);
}

std::string CJsonFileUtil::MakeTimeStamp() {
    static std::mutex mutex;
    static long long lastMs = LLONG_MIN;
    using namespace std::chrono;
    long long nowMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (nowMs <= lastMs) {
            nowMs = lastMs + 1;
        }
        lastMs = nowMs;
    }
    std::time_t seconds = static_cast<std::time_t>(nowMs / 1000);
    int ms = static_cast<int>(nowMs % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, "%d_%02d_%02d_%02d_%02d_%02d_%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
    return buffer;
}

CDuiString CJsonFileUtil::GetFileTitle(const CDuiString& path) {
    const std::wstring& s = path.str();
    std::size_t slash = s.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? s : s.substr(slash + 1);
    std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) {
        name.resize(dot);
    }
    return CDuiString(std::move(name));
}

Json::Value& JsonFromWide(Json::Value& out, const CDuiString& wide) {
    out = Json::Value(WideToUtf8(wide.str()));
    return out;
}

std::string JsonFromWide(const CDuiString& wide) {
    return WideToUtf8(wide.str());
}

CDuiString JsonToDuiString(std::string_view utf8) {
    return CDuiString(Utf8ToCStringW(std::string(utf8).c_str()));
}

std::wstring Utf8ToCStringW(const char* utf8) {
    if (!utf8) {
        return std::wstring();
    }
    return Utf8ToWide(std::string_view(utf8));
}

bool IsBlankString(const CDuiString& text) {
    for (wchar_t ch : text.str()) {
        if (!std::iswspace(static_cast<wint_t>(ch))) {
            return false;
        }
    }
    return true;
}

bool SplitIndexedName(const CDuiString& name, CDuiString& prefix, int& number) {
    const std::wstring& s = name.str();
    std::size_t underscore = s.rfind(L'_');
    if (underscore == std::wstring::npos) {
        return false;
    }
    prefix = CDuiString(s.substr(0, underscore + 1));
    std::wstring_view rest(s.data() + underscore + 1, s.size() - underscore - 1);
    number = SaturatingToInt(ParseLeadingInt(
        rest, [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }));
    return true;
}

void MacroEventToJson(const MacroEvent& ev, Json::Value& out) {
    Json::Value& o = jsonx::MakeObject(out);
    o["Action"] = ev.IsDown() ? "down" : "up";
    o["Button"] = static_cast<int>(ev.Code);
    o["Delay"] = static_cast<int>(ev.Delay());
    o["Type"] = static_cast<int>(ev.EventType());
}

bool MacroEventFromJson(const Json::Value& obj, MacroEvent& ev) {
    bool down = jsonx::ToString(jsonx::Get(obj, "Action")) == "down";
    ev.Code = jsonx::ToByte(jsonx::Get(obj, "Button"));

    // The editor writes "Delay" as decimal text, the device read-back as a number.
    const Json::Value& delay = jsonx::Get(obj, "Delay");
    long long ms = 0;
    if (delay.isString()) {
        std::string text = jsonx::ToString(delay);
        ms = ParseLeadingInt(std::string_view(text),
                             [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
    } else if (delay.isUInt64()) {
        // Above the signed range ToInt64 would keep the bit pattern, a negative number.
        ms =
            delay.asLargestUInt() > 0xFFFF ? 0xFFFF : static_cast<long long>(delay.asLargestUInt());
    } else if (delay.isDouble() && std::isfinite(delay.asDouble())) {
        // Reals beyond the 64-bit range read as the default in ToInt64; clamp them instead.
        double d = delay.asDouble();
        ms = d <= 0 ? 0 : (d >= 65535.0 ? 0xFFFF : static_cast<long long>(d));
    } else {
        ms = jsonx::ToInt64(delay, 0);
    }
    if (ms < 0) {
        ms = 0;
    } else if (ms > 0xFFFF) {
        ms = 0xFFFF;
    }
    ev.SetDelay(static_cast<WORD>(ms));

    // "Action" decides the press bit; a type number that carries bit 7 itself must not turn a
    // release into a press.
    BYTE type = static_cast<BYTE>(jsonx::ToByte(jsonx::Get(obj, "Type")) & 0x7F);
    ev.Type = static_cast<BYTE>(down ? (type | 0x80) : type);
    return true;
}

bool ParseLedEffectList(const Json::Value& list, std::vector<LightInfo>& out, int count) {
    if (count <= 0) {
        return true;
    }
    if (out.size() < static_cast<std::size_t>(count)) {
        out.resize(static_cast<std::size_t>(count), LightInfo{});
    }
    for (int i = 0; i < count; ++i) {
        LightInfo& li = out[static_cast<std::size_t>(i)];
        const Json::Value& e = jsonx::At(list, static_cast<Json::ArrayIndex>(i));
        if (!e.isObject()) {
            li.SelectItem = li.Light = li.Speed = li.Fx = li.MultiColor = 0;
            li.Red = li.Green = li.Blue = 0;
            li.Present = 0;
            continue;
        }
        li.Present = 1;
        li.SelectItem = jsonx::ToByte(jsonx::Get(e, "LEDREGMode"));
        li.Light = jsonx::ToByte(jsonx::Get(e, "LEDBrightness"));
        li.Speed = jsonx::ToByte(jsonx::Get(e, "LEDSpeed"));
        li.MultiColor = jsonx::ToBool(jsonx::Get(e, "LEDMultiColor")) ? 1 : 0;
        li.Fx = jsonx::ToBool(jsonx::Get(e, "LEDDirection")) ? 1 : 0;
        li.Blue = jsonx::ToByte(jsonx::Get(e, "blue"));
        li.Green = jsonx::ToByte(jsonx::Get(e, "green"));
        li.Red = jsonx::ToByte(jsonx::Get(e, "red"));
    }
    return true;
}
