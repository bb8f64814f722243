// What the tool is started with in the tests, a firmware image and the parameter block naming
// the simulated keyboard (vid 3738, pid 00d2), and the check that the keyboard took the image.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/SimUpdateKeyboard.h"

namespace fwtest {

// A firmware image of size bytes: a byte pattern with the image's length at 0x18.
inline std::vector<std::uint8_t> MakeImage(std::size_t size) {
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    }
    const auto length = static_cast<std::uint32_t>(size);
    for (int b = 0; b < 4; ++b) {
        image[0x18 + b] = static_cast<std::uint8_t>(length >> (8 * b));
    }
    return image;
}

// The parameter block for the simulated keyboard; a silent run needs no click.
inline std::vector<std::uint8_t> MakeParams(bool silent) {
    std::vector<std::uint8_t> p(0x300, 0);
    std::memcpy(&p[0x000], "3738", 4);
    std::memcpy(&p[0x080], "00d2", 4);
    p[0x280] = silent ? '1' : '0';
    return p;
}

// Whether the keyboard's flash begins with the image.
inline bool FlashHolds(sim::SimUpdateKeyboard& keyboard, const std::vector<std::uint8_t>& image) {
    const auto flash = keyboard.Update().Flash();
    return flash.size() >= image.size() &&
           std::memcmp(flash.data(), image.data(), image.size()) == 0;
}

}  // namespace fwtest
