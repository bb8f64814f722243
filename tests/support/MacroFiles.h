// The macro files of a device's user folder as the tests lay them down: "macro.config" naming
// the macros in order (Guids "g<i>"), and the ".mac" file holding one macro's events.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "link/JsonFileUtil.h"
#include "link/ProfileRecords.h"

namespace testmacros {

// Writes "macro.config" in the folder listing the names, the i-th with the Guid "g<i>".
inline ::testing::AssertionResult WriteMacroList(const std::filesystem::path& folder,
                                                 const std::vector<std::string>& names) {
    Json::Value doc(Json::objectValue);
    Json::Value& list = doc["MacroInfo"];
    list = Json::Value(Json::arrayValue);
    for (std::size_t i = 0; i < names.size(); ++i) {
        Json::Value e(Json::objectValue);
        e["MacroName"] = names[i];
        e["Guid"] = "g" + std::to_string(i);
        list.append(e);
    }
    if (!CJsonFileUtil::WriteJsonFileAt(folder / "macro.config", doc)) {
        return ::testing::AssertionFailure() << "macro.config not written in " << folder;
    }
    return ::testing::AssertionSuccess();
}

// Writes the ".mac" file of the i-th macro of the list with the events.
inline ::testing::AssertionResult WriteMacroEvents(const std::filesystem::path& folder,
                                                   std::size_t i,
                                                   const std::vector<MacroEvent>& events) {
    Json::Value file(Json::objectValue);
    Json::Value& ev = file["Events"];
    ev = Json::Value(Json::arrayValue);
    for (const MacroEvent& m : events) {
        MacroEventToJson(m, ev.append(Json::Value()));
    }
    const std::filesystem::path path = folder / ("g" + std::to_string(i) + ".mac");
    if (!CJsonFileUtil::WriteJsonFileAt(path, file)) {
        return ::testing::AssertionFailure() << path << " not written";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace testmacros
