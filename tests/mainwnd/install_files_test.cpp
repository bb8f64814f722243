// The files an install adds beside the program: the udev rule made from the interface table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/core/FileIo.h"
#include "tables/DeviceTables.h"
#include "tests/support/TestEnv.h"

namespace {

TEST(InstallFiles, TheUdevRuleNamesEveryVendorIdOfTheInterfaceTable) {
    // The build writes it beside the program: <build>/app/70-korvane.rules, and the resources
    // of the build tree lie in <build>/share/korvane.
    const auto rules =
        testenv::ResourceDir().parent_path().parent_path() / "app" / "70-korvane.rules";
    std::string text;
    ASSERT_TRUE(core::ReadWholeFile(rules, text)) << rules;
    int lines = 0;
    for (const HidInterfaceRecord& row : g_HidInterfaceTable) {
        if (row.VendorId == 0) {
            continue;
        }
        char want[96];
        std::snprintf(want, sizeof(want),
                      "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%04x\", TAG+=\"uaccess\"\n",
                      row.VendorId);
        EXPECT_NE(text.find(want), std::string::npos) << want;
        ++lines;
    }
    EXPECT_GT(lines, 0);
    EXPECT_EQ(text.find("\"0000\""), std::string::npos);
}

}  // namespace
