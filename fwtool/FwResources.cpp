/*
 * Validates and copies the two embedded resources into fixed-size buffers. The parameter block is
 * zero-filled, so text fields shorter than their slot end at a NUL. The image buffer is filled
 * with 0xFF, and its length is read from the image's own header.
 */
#include "fwtool/FwResources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace fentrix {

bool UpdateParamBlock::Load(ResourceView resource, std::string* error) {
    if (resource.data == nullptr || resource.size == 0 || resource.size > kParamBlockSize) {
        if (error) {
            *error = kParamSizeError;
        }
        return false;
    }
    // Zeroing first means a resource shorter than 1152 bytes leaves every later field empty
    // instead of stale.
    bytes_.fill(0);
    std::memcpy(bytes_.data(), resource.data, resource.size);
    return true;
}

std::string UpdateParamBlock::Field(std::size_t offset, std::size_t size) const {
    const char* begin = reinterpret_cast<const char*>(bytes_.data() + offset);
    // strnlen bounds the read, so a field without a NUL yields exactly size characters.
    const std::size_t len = strnlen(begin, size);
    return std::string(begin, len);
}

bool UpdateParamBlock::Silent() const {
    const std::string flag = Field(0x280, 64);
    // Text that is not a number parses as 0, so only a non-zero decimal value makes the tool
    // silent.
    return std::strtol(flag.c_str(), nullptr, 10) != 0;
}

std::string UpdateParamBlock::MatchPattern() const {
    std::string pattern = "vid_" + VendorId() + "&pid_" + ProductId();
    if (pattern.size() > kMatchPatternMax) {
        pattern.resize(kMatchPatternMax);
    }
    return pattern;
}

FirmwareImageBuffer::FirmwareImageBuffer() : buffer_(kImageBufferSize, 0xFF) {}

bool FirmwareImageBuffer::Load(ResourceView resource, std::string* error) {
    auto refuse = [&](const char* text) {
        if (error) {
            *error = text;
        }
        // Refusing also wipes a previously loaded image, so a failed Load never leaves old data
        // with a length.
        std::fill(buffer_.begin(), buffer_.end(), 0xFF);
        length_ = 0;
        return false;
    };
    if (resource.data == nullptr || resource.size == 0) {
        return refuse(kImageSizeError);
    }
    if (resource.size > kImageBufferSize) {
        return refuse(kImageTooBigError);
    }
    // The length field occupies bytes 0x18-0x1B, so the resource must be at least 0x1C bytes.
    if (resource.size < kImageLengthOffset + 4) {
        return refuse(kImageLengthError);
    }
    const std::uint8_t* p = resource.data + kImageLengthOffset;
    const std::uint32_t length =
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    if (length > kImageBufferSize) {
        return refuse(kImageTooBigError);
    }
    if (length == 0 || length > resource.size) {
        return refuse(kImageLengthError);
    }
    // The fill runs before the copy, so bytes past the resource, including any beyond the length,
    // are 0xFF.
    std::fill(buffer_.begin(), buffer_.end(), 0xFF);
    std::memcpy(buffer_.data(), resource.data, resource.size);
    length_ = length;
    return true;
}

}  // namespace fentrix
