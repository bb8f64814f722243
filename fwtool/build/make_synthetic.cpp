// Writes the synthetic parameter block and firmware image that the default build embeds. They are
// meant for the simulated keyboard (vendor 3738, product 00d2): the image is deterministic
// pseudo-random data with its length at offset 0x18, and a length that is not a multiple of 16 so
// the last packet carries filler.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool WriteFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

void PutText(std::vector<std::uint8_t>& block, std::size_t offset, const char* text) {
    std::memcpy(block.data() + offset, text, std::strlen(text));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_synthetic <params out> <image out>\n");
        return 2;
    }
    std::vector<std::uint8_t> params(1152, 0);
    PutText(params, 0x000, "3738");
    PutText(params, 0x080, "00d2");
    PutText(params, 0x100, "0001");
    PutText(params, 0x180, "Firmware Update");
    PutText(params, 0x200, "Ready");
    PutText(params, 0x280, "0");
    PutText(params, 0x2C0, "Updating");
    PutText(params, 0x300, "Done");
    PutText(params, 0x380, "synthetic.bin");

    constexpr std::uint32_t kLength = 0x5FF4;
    std::vector<std::uint8_t> image(kLength);
    std::uint32_t x = 0x2545F491u;
    for (auto& b : image) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    const char magic[] = "SIMULATED KEYBOARD FW";
    std::memcpy(image.data(), magic, sizeof magic - 1);
    for (int i = 0; i < 4; ++i) {
        image[0x18 + i] = static_cast<std::uint8_t>(kLength >> (8 * i));
    }
    return WriteFile(argv[1], params) && WriteFile(argv[2], image) ? 0 : 1;
}
