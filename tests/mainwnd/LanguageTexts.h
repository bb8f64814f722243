// The texts of a language file of the product skin, by key, as the program reads them: the five
// XML entities and the line break undone (key and key-label texts such as "keyboard_key_&lt;",
// two-line key caps).
#pragma once

#include <map>
#include <string>
#include <utility>

#include "platform/core/DuiString.h"
#include "platform/core/FileIo.h"
#include "tests/support/TestEnv.h"

namespace mainwndtest {

inline std::string UnescapeXmlText(std::string s) {
    const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                            {"&quot;", "\""}, {"&apos;", "'"},
                                                            {"&#10;", "\n"},  {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += 1) {
            s.replace(at, std::char_traits<char>::length(from), to);
        }
    }
    return s;
}

inline std::map<std::wstring, std::wstring> LanguageTexts(const char* file) {
    std::map<std::wstring, std::wstring> out;
    std::string text;
    core::ReadWholeFile(testenv::ResourceDir() / "skin" / file, text);
    std::size_t at = 0;
    while ((at = text.find("<Text id=\"", at)) != std::string::npos) {
        const std::size_t idEnd = text.find('"', at + 10);
        const std::size_t valueAt = text.find("value=\"", idEnd) + 7;
        const std::size_t valueEnd = text.find('"', valueAt);
        out[CDuiString::FromUtf8(UnescapeXmlText(text.substr(at + 10, idEnd - at - 10))).str()] =
            CDuiString::FromUtf8(UnescapeXmlText(text.substr(valueAt, valueEnd - valueAt))).str();
        at = valueEnd;
    }
    return out;
}

}  // namespace mainwndtest
