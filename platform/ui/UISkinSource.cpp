/*
 * Converts UTF-16 skin text to UTF-8 and maps parser offsets back to line numbers in that text.
 * ToUtf8IfUtf16 recognises UTF-16 by a byte-order mark, or by a '<' paired with a zero byte.
 * LineAt builds a table of line starts on first use and binary-searches it. AttributeLine scans an
 * element's opening tag forward from the node's offset to find where a given attribute begins.
 * When offsets are not exact, LineAt returns 0 and AttributeLine falls back to NodeLine.
 */
#include "platform/ui/UISkinSource.h"

#include <algorithm>

namespace DuiLib {

namespace {

// Code points are encoded as one to four bytes by range. For example, U+00E9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// UTF-16 is turned into UTF-8 before parsing so that the parser's offsets, and so the lines of
// problems, refer to one text.
bool ToUtf8IfUtf16(const std::string& raw, std::string& out) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(raw[i]); };
    // Fewer than two bytes cannot hold a UTF-16 unit, so the input is left to the caller
    // unconverted.
    if (raw.size() < 2) {
        return false;
    }
    bool le;
    size_t pos = 0;
    // A byte-order mark is skipped. Without one, the position of the zero byte next to '<' gives
    // the byte order, and nothing is skipped.
    if (b(0) == 0xFF && b(1) == 0xFE) {
        le = true;
        pos = 2;
    } else if (b(0) == 0xFE && b(1) == 0xFF) {
        le = false;
        pos = 2;
    } else if (b(0) == '<' && b(1) == 0) {
        le = true;
    } else if (b(0) == 0 && b(1) == '<') {
        le = false;
    } else {
        return false;
    }
    out.clear();
    out.reserve(raw.size());
    const auto unit = [&](size_t i) -> char32_t {
        return le ? static_cast<char32_t>(b(i) | (b(i + 1) << 8))
                  : static_cast<char32_t>((b(i) << 8) | b(i + 1));
    };
    // A trailing odd byte is dropped.
    for (; pos + 1 < raw.size(); pos += 2) {
        char32_t u = unit(pos);
        // A high surrogate followed by a low one becomes one code point. For example, D83D DE00
        // gives 0x1F600.
        if (u >= 0xD800 && u < 0xDC00 && pos + 3 < raw.size()) {
            char32_t lo = unit(pos + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                pos += 2;
                continue;
            }
        }
        // A surrogate without its partner becomes U+FFFD.
        AppendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    return true;
}

int SkinSource::LineAt(std::ptrdiff_t offset) const {
    // An offset equal to the text size is accepted, since it points just past the end.
    if (!exactOffsets || offset < 0 || static_cast<std::size_t>(offset) > text.size()) {
        return 0;
    }
    // The table of line starts is built once and reused, so it assumes the text does not change
    // afterwards.
    if (m_lineStarts.empty()) {
        m_lineStarts.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                m_lineStarts.push_back(i + 1);
            }
        }
    }
    auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(),
                               static_cast<std::size_t>(offset));
    return static_cast<int>(it - m_lineStarts.begin());
}

// The tag is walked name by name (the document parsed, so the tag is well formed).
int SkinSource::AttributeLine(const pugi::xml_node& node, const pugi::xml_attribute& wanted) const {
    ptrdiff_t start = node.offset_debug();
    if (!exactOffsets || start < 0 || static_cast<size_t>(start) >= text.size()) {
        return NodeLine(node);
    }
    size_t p = static_cast<size_t>(start);
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // The scan skips characters up to the first blank, '>' or '/', so that p ends up just after
    // the element name.
    while (p < text.size() && !space(text[p]) && text[p] != '>' && text[p] != '/') {
        ++p;  // the element name
    }
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        while (p < text.size() && space(text[p])) {
            ++p;
        }
        // After the blanks, p is at the start of this attribute's name.
        if (a == wanted) {
            return LineAt(static_cast<ptrdiff_t>(p));
        }
        while (p < text.size() && text[p] != '\'' && text[p] != '"') {
            ++p;  // name, blanks and '='
        }
        if (p >= text.size()) {
            break;
        }
        const char quote = text[p++];
        while (p < text.size() && text[p] != quote) {
            ++p;
        }
        // This steps past the closing quote to the gap before the next attribute.
        ++p;
    }
    // If the attribute is not found in the tag, the element's own line is used.
    return NodeLine(node);
}

}  // namespace DuiLib
