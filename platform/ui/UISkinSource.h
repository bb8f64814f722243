// Skin texts as the builder reads them: UTF-16 files turned into UTF-8 before parsing, and the
// line of an element or attribute from the parser's offsets, for the strict builder's reports.
// Internal to the toolkit (no public header includes this one).
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/ui/UIDefs.h"

namespace DuiLib {

// Turns UTF-16 (with a byte-order mark, or starting "<" in either byte order) into UTF-8 in out
// and returns true; a lone surrogate becomes U+FFFD. Any other text is left alone (false).
bool ToUtf8IfUtf16(const std::string& raw, std::string& out);

// One skin text being built: the main file or buffer, or an included file.
struct SkinSource {
    CDuiString name;  // as the skin names it, for messages
    CDuiString path;  // the file read; empty for XML given as text
    std::string text;
    bool exactOffsets = true;  // the parser worked on text itself

    // 1-based line of an offset into text; 0 when it cannot be known.
    int LineAt(std::ptrdiff_t offset) const;
    int NodeLine(const pugi::xml_node& node) const { return LineAt(node.offset_debug()); }
    // The line of one attribute of a start tag, which may span lines.
    int AttributeLine(const pugi::xml_node& node, const pugi::xml_attribute& wanted) const;

private:
    mutable std::vector<std::size_t> m_lineStarts;
};

}  // namespace DuiLib
