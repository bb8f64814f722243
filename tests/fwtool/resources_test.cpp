/*
 * Checks how the embedded resources load: the firmware image into a buffer of kImageBufferSize
 * bytes, validated against the length field it carries, and the parameter block whose fixed-offset
 * text fields give the match pattern and the silent flag. Errors are compared by text with the
 * exported error strings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fwtool/FwResources.h"

using namespace fentrix;

namespace {

// Builds a resource of size bytes filled with 0x11, with length as a 32-bit little-endian field at
// 0x18; resources shorter than 0x1C bytes get no field.
std::vector<std::uint8_t> Image(std::size_t size, std::uint32_t length) {
    std::vector<std::uint8_t> v(size, 0x11);
    if (size >= 0x1C) {
        for (int i = 0; i < 4; ++i) {
            v[0x18 + i] = static_cast<std::uint8_t>(length >> (8 * i));
        }
    }
    return v;
}

}  // namespace

TEST(FwResources, ImageValidation) {
    struct Case {
        const char* name;
        std::size_t size;
        std::uint32_t length;
        const char* error;  // null: accepted
    };
    // An accepted image has a nonzero length field no larger than the resource, and 1 to 0x20000
    // bytes; a length beyond both resource and buffer counts as too big, not as a length error.
    const Case cases[] = {
        {"good", 100, 100, nullptr},
        {"length shorter than the resource", 0x200, 0x100, nullptr},
        {"largest image", 0x20000, 0x20000, nullptr},
        {"empty resource", 0, 0, kImageSizeError},
        {"resource larger than the buffer", 0x20001, 0x100, kImageTooBigError},
        {"length beyond the buffer", 0x100, 0x20001, kImageTooBigError},
        {"length of zero", 0x100, 0, kImageLengthError},
        {"length beyond the resource", 0x100, 0x101, kImageLengthError},
        {"too short for the length field", 0x1B, 0, kImageLengthError},
    };
    for (const Case& c : cases) {
        const auto bytes = Image(c.size, c.length);
        FirmwareImageBuffer buffer;
        std::string error;
        const bool ok = buffer.Load({bytes.data(), bytes.size()}, &error);
        EXPECT_EQ(c.error == nullptr, ok) << c.name;
        if (c.error) {
            EXPECT_EQ(c.error, error) << c.name;
            EXPECT_EQ(0u, buffer.Length()) << c.name;
        } else {
            EXPECT_EQ(c.length, buffer.Length()) << c.name;
            EXPECT_EQ(0, std::memcmp(bytes.data(), buffer.Data(), bytes.size())) << c.name;
            // The rest of the buffer stays erased.
            for (std::size_t i = bytes.size(); i < kImageBufferSize; i += 4093) {
                EXPECT_EQ(0xFF, buffer.Data()[i]) << c.name;
            }
        }
    }
}

TEST(FwResources, ParamBlockFields) {
    // Vendor id at 0x000, product id at 0x080, silent flag at 0x280; zeros end each field.
    std::vector<std::uint8_t> p(0x300, 0);
    std::memcpy(&p[0x000], "3738", 4);
    std::memcpy(&p[0x080], "00d2", 4);
    std::memcpy(&p[0x280], "1", 1);
    UpdateParamBlock block;
    std::string error;
    ASSERT_TRUE(block.Load({p.data(), p.size()}, &error));
    // The pattern is vid_ and the vendor text, an ampersand, then pid_ and the product text.
    EXPECT_EQ("vid_3738&pid_00d2", block.MatchPattern());
    EXPECT_TRUE(block.Silent());

    std::memcpy(&p[0x280], "0", 1);
    ASSERT_TRUE(block.Load({p.data(), p.size()}, &error));
    EXPECT_FALSE(block.Silent());

    // A field without its terminator is read up to the field's end only.
    std::memset(&p[0x080], 'a', 128);
    ASSERT_TRUE(block.Load({p.data(), p.size()}, &error));
    EXPECT_EQ(std::string(128, 'a'), block.ProductId());
    // Even with a 128-character product id the pattern has exactly kMatchPatternMax characters.
    EXPECT_EQ(kMatchPatternMax, block.MatchPattern().size());
}

TEST(FwResources, ParamBlockSizeIsCheckedBeforeCopying) {
    std::vector<std::uint8_t> big(kParamBlockSize + 1, '7');
    UpdateParamBlock block;
    std::string error;
    // A block one byte too long and an empty block are both refused; exactly kParamBlockSize bytes
    // are accepted.
    EXPECT_FALSE(block.Load({big.data(), big.size()}, &error));
    EXPECT_EQ(kParamSizeError, error);
    EXPECT_FALSE(block.Load({big.data(), 0}, &error));
    EXPECT_EQ(kParamSizeError, error);
    EXPECT_TRUE(block.Load({big.data(), kParamBlockSize}, &error));
}

TEST(FwResources, EmbeddedResourcesAreUsable) {
    UpdateParamBlock block;
    FirmwareImageBuffer image;
    std::string error;
    EXPECT_TRUE(block.Load(EmbeddedParamResource(), &error)) << error;
    EXPECT_TRUE(image.Load(EmbeddedImageResource(), &error)) << error;
    // The built-in parameter block names a vendor and the built-in image has a nonzero length.
    EXPECT_FALSE(block.VendorId().empty());
    EXPECT_GT(image.Length(), 0u);
}
