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

#include "link/JsonHelpers.h"
#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) {
            std::fclose(f);
        }
    }
};

// Reads the whole file; the text ends at its first zero byte (*cut tells whether bytes followed
// it). errorCode receives errno of the failing step (0 on success).
bool ReadFileText(const fs::path& path, std::string& text, int& errorCode, bool* cut = nullptr) {
    if (cut) {
        *cut = false;
    }
    text.clear();
    errno = 0;
    // Without O_NONBLOCK opening a named pipe would wait for a writer, without bound; for regular
    // files the flag changes nothing.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        errorCode = errno;
        return false;
    }
    // Only regular files: a folder, a pipe or a device node would report a meaningless size.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        errorCode = errno ? errno : EISDIR;
        ::close(fd);
        return false;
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
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t got = size > 0 ? std::fread(bytes.data(), 1, bytes.size(), f.get()) : 0;
    if (got != bytes.size()) {
        errorCode = errno ? errno : EIO;
        return false;
    }
    errorCode = 0;
    std::size_t zero = bytes.find('\0');
    if (zero != std::string::npos) {
        if (cut) {
            *cut = bytes.find_first_not_of('\0', zero) != std::string::npos;
        }
        bytes.resize(zero);
    }
    text = std::move(bytes);
    return true;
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
    Json::Value again;
    return CJsonFileUtil::ParseText(CJsonFileUtil::StyledText(value), again) && again == value;
}

}  // namespace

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
                                          bool* rewriteKeepsText) {
    std::string text;
    int err = 0;
    bool cut = false;
    bool ok = ReadFileText(path, text, err, &cut);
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

Json::Value CJsonFileUtil::ReadJsonFile(const CDuiString& path) {
    ReadState state;
    return ReadJsonFileAt(core::ToPath(path), state);
}

std::string CJsonFileUtil::StyledText(const Json::Value& value) {
    Json::StyledWriter writer;
    return writer.write(value);
}

bool CJsonFileUtil::WriteJsonFileAt(const fs::path& path, const Json::Value& value) {
    std::string text = StyledText(value);
    text += '\n';
    std::string error;
    if (!core::WriteFileAtomic(path, text, &error)) {
        core::OutputDebugString(
            std::string_view("WriteJsonFile failed: " + path.string() + ": " + error + "\n"));
        return false;
    }
    return true;
}

bool CJsonFileUtil::WriteJsonFile(const CDuiString& path, const Json::Value& value) {
    return WriteJsonFileAt(core::ToPath(path), value);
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
