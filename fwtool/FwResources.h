// The tool's two resources: the parameter block (which keyboard, silent or not) and the firmware
// image. Both are embedded at build time; they are checked here before anything is copied.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fentrix {

struct ResourceView {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Defined by the build (generated from the parameter and image files it embeds).
ResourceView EmbeddedParamResource();
ResourceView EmbeddedImageResource();
// True when the build was given real firmware; false for the made-up image of the default build,
// which the tool then writes to simulated keyboards only.
bool EmbeddedFirmwareIsReal();

inline constexpr std::size_t kParamBlockSize = 1152;
inline constexpr std::size_t kImageBufferSize = 0x20000;
inline constexpr std::size_t kImageLengthOffset = 0x18;
inline constexpr std::size_t kMatchPatternMax = 63;

// Texts shown when a resource is refused.
inline constexpr const char* kParamSizeError = "param bin file size error !";
inline constexpr const char* kImageSizeError = "bin file size error !";
inline constexpr const char* kImageTooBigError = "bin file too big error!";
inline constexpr const char* kImageLengthError = "bin file length error !";

// The 1152-byte parameter block: NUL-terminated text fields at fixed offsets.
class UpdateParamBlock {
public:
    // Copies the resource into the zeroed block. Refuses an empty resource and one larger than
    // the block (nothing is copied then); *error gets the text to show.
    bool Load(ResourceView resource, std::string* error);

    std::string VendorId() const { return Field(0x000, 128); }
    std::string ProductId() const { return Field(0x080, 128); }
    std::string FirmwareVersion() const { return Field(0x100, 128); }
    std::string Title() const { return Field(0x180, 128); }
    // Silent when the flag field's decimal value is non-zero.
    bool Silent() const;
    // "vid_<vendor>&pid_<product>", cut to 63 characters.
    std::string MatchPattern() const;

    const std::array<std::uint8_t, kParamBlockSize>& Bytes() const { return bytes_; }

private:
    std::string Field(std::size_t offset, std::size_t size) const;
    std::array<std::uint8_t, kParamBlockSize> bytes_{};
};

// The 128 KiB image buffer: 0xFF, with the image resource at its start. The image length is the
// little-endian 32-bit value at offset 0x18 of the image.
class FirmwareImageBuffer {
public:
    FirmwareImageBuffer();

    // Refuses an empty resource, a resource larger than the buffer or too short to hold the
    // length field, a length of 0, a length beyond the buffer, and a length beyond the resource
    // (which would send filler as firmware). Nothing is kept when it refuses.
    bool Load(ResourceView resource, std::string* error);

    std::uint32_t Length() const { return length_; }
    // The whole buffer (kImageBufferSize bytes): packets near the end may read past the length.
    const std::uint8_t* Data() const { return buffer_.data(); }

private:
    std::vector<std::uint8_t> buffer_;
    std::uint32_t length_ = 0;
};

}  // namespace fentrix
