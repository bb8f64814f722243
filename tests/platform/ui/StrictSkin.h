// Strict skin builds in tests. While a StrictSkins lives every builder of the process is strict
// and what any of them reports (unknown elements and attributes, with file and line) is gathered;
// ExpectNone fails the current test with the list, and a test that feeds junk on purpose takes
// the problems it expects with Take. BuildSkinStrictly builds one skin and fails the test with
// the problems of that build.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/UIlib.h"

namespace uitest {

inline std::string ProblemList(const std::vector<DuiLib::SkinProblem>& problems) {
    std::string out;
    for (const DuiLib::SkinProblem& p : problems) {
        out += "  " + p.ToString().ToUtf8() + "\n";
    }
    return out;
}

class StrictSkins {
public:
    StrictSkins() : m_prevDefault(DuiLib::CDialogBuilder::IsStrictByDefault()) {
        DuiLib::CDialogBuilder::SetStrictByDefault(true);
        DuiLib::CDialogBuilder::SetProblemListener([this](const DuiLib::SkinProblem& p) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_problems.push_back(p);
        });
    }
    ~StrictSkins() {
        DuiLib::CDialogBuilder::SetProblemListener(nullptr);
        DuiLib::CDialogBuilder::SetStrictByDefault(m_prevDefault);
    }
    StrictSkins(const StrictSkins&) = delete;
    StrictSkins& operator=(const StrictSkins&) = delete;

    // Hands over the problems gathered so far.
    std::vector<DuiLib::SkinProblem> Take() {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<DuiLib::SkinProblem> out;
        out.swap(m_problems);
        return out;
    }
    // Fails the current test when problems were reported and not taken.
    void ExpectNone() {
        std::vector<DuiLib::SkinProblem> left = Take();
        if (!left.empty()) {
            ADD_FAILURE() << "the skin does not build strictly:\n" << ProblemList(left);
        }
    }

private:
    bool m_prevDefault;
    std::mutex m_lock;
    std::vector<DuiLib::SkinProblem> m_problems;
};

// Builds a skin (file, index name or XML text) with a strict builder; the test fails with the
// problems found, every one with its file and line.
inline DuiLib::CControlUI* BuildSkinStrictly(DuiLib::STRINGorID xml,
                                             DuiLib::IDialogBuilderCallback* callback = nullptr,
                                             DuiLib::CPaintManagerUI* manager = nullptr,
                                             DuiLib::CControlUI* parent = nullptr) {
    DuiLib::CDialogBuilder builder;
    builder.SetStrict(true);
    DuiLib::CControlUI* root = builder.Create(xml, nullptr, callback, manager, parent);
    EXPECT_NE(root, nullptr) << builder.GetLastError().ToUtf8();
    EXPECT_TRUE(builder.GetProblems().empty())
        << CDuiString(xml).ToUtf8() << " does not build strictly:\n"
        << ProblemList(builder.GetProblems());
    return root;
}

}  // namespace uitest
