// DPI and step index of both kinds of sensor, from the device information block.
#include <gtest/gtest.h>

#include "devices/MouseDpi.h"

namespace {

using devices::MouseDpi;

// The split sensor's expectations fit 100 + 100·i up to index 48 (4900), then 200 per step from
// 5100, so index 60 is 5100 + 11·200 = 7300. IndexOf takes the step at or below the typed value
// and clamps at both ends.
TEST(MouseDpi, BothSensorsAsATable) {
    const MouseDpi split(0x3325, 100, 100, 60);
    // This sensor keeps 50 per step throughout: index 10 is 50 + 10·50 = 550 and index 100 is
    // 5050, with no change of step above 5000.
    const MouseDpi linear(0x3360, 50, 50, 100);
    struct Case {
        const MouseDpi* dpi;
        const char* name;
        int typed;
        int index;
    };
    const Case cases[] = {
        {&split, "below the lowest counts as the lowest", 20, 0},
        {&split, "the lowest", 100, 0},
        {&split, "between two steps goes down", 199, 0},
        {&split, "index 48", 4900, 48},
        {&split, "5000 is not yet index 49 (5100)", 5000, 48},
        {&split, "5001 neither", 5001, 48},
        {&split, "index 49", 5100, 49},
        {&split, "between 49 and 50", 5400, 50},
        {&split, "the highest", 7300, 60},
        {&split, "above the highest", 90000, 60},
        {&split, "negative", -5, 0},
        {&linear, "below the lowest", 20, 0},
        {&linear, "index 10", 550, 10},
        {&linear, "just below index 11", 599, 10},
        {&linear, "no split above 5000", 5050, 100},
        {&linear, "above the highest", 6000, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.dpi->IndexOf(c.typed), c.index) << c.name;
    }
    EXPECT_EQ(split.DpiOf(48), 4900);
    EXPECT_EQ(split.DpiOf(49), 5100);
    EXPECT_EQ(split.DpiOf(60), 7300);
    EXPECT_EQ(split.DpiOf(61), 7300);  // beyond the highest index: the highest
    EXPECT_EQ(split.DpiOf(-1), 100);
    EXPECT_EQ(linear.DpiOf(10), 550);
    EXPECT_EQ(linear.HighestDpi(), 5050);
}

// DpiOf must rise strictly and IndexOf must map each value back, so both directions have to place
// the change of step at the same index.
TEST(MouseDpi, EveryShownValueGivesBackItsIndex) {
    for (const MouseDpi& dpi : {MouseDpi(0x3325, 100, 100, 120), MouseDpi(0x3325, 50, 50, 520),
                                MouseDpi(0x3389, 200, 100, 259)}) {
        for (int i = 0; i <= dpi.MaxIndex(); ++i) {
            ASSERT_EQ(dpi.IndexOf(dpi.DpiOf(i)), i) << "index " << i;
            if (i > 0) {
                ASSERT_GT(dpi.DpiOf(i), dpi.DpiOf(i - 1));
            }
        }
    }
}

// A default object and one whose third argument is zero both refuse conversion and answer 0 for
// every query.
TEST(MouseDpi, NoStepConvertsNothing) {
    for (const MouseDpi& dpi : {MouseDpi(), MouseDpi(0x3325, 100, 0, 60)}) {
        EXPECT_FALSE(dpi.CanConvert());
        EXPECT_EQ(dpi.IndexOf(5000), 0);
        EXPECT_EQ(dpi.DpiOf(10), 0);
        EXPECT_EQ(dpi.MaxIndex(), 0);
    }
}

// The two-byte fields go low byte first: 0x3325 and 0x0208, which is 520, the MaxIndex expected.
// Index 48 is 50 + 48·50 = 2450, and the next step is 200, giving 2650.
TEST(MouseDpi, FromTheInformationBlock) {
    DeviceInfoBlock info;
    info.bytes[9] = 0x25;
    info.bytes[10] = 0x33;
    info.bytes[11] = 50;
    info.bytes[12] = 0x08;
    info.bytes[13] = 0x02;
    info.bytes[14] = 50;
    const MouseDpi dpi(info);
    EXPECT_EQ(dpi.MaxIndex(), 520);
    EXPECT_EQ(dpi.DpiOf(48), 2450);
    EXPECT_EQ(dpi.DpiOf(49), 2650);
    EXPECT_EQ(dpi.IndexOf(2649), 48);
}

}  // namespace
