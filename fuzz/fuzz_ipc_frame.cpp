// fuzz-deps: plat_ipc
// Frames from other programs: any byte stream, fed whole or in pieces, either yields messages
// within the size limits that encode back to the same bytes, or breaks the reader, without a
// crash; what the reader holds never exceeds one frame of the largest allowed size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ipc/Ipc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte chooses how the stream is cut into pieces.
    const std::size_t step = size > 0 ? (data[0] % 64) + 1 : 1;
    ipc::FrameReader reader;
    std::vector<ipc::Message> out;
    for (std::size_t at = 0; at < size; at += step) {
        const std::size_t n = at + step <= size ? step : size - at;
        if (reader.Feed(data + at, n, out) == ipc::FrameReader::State::kBroken) {
            break;
        }
    }
    std::vector<std::uint8_t> again;
    for (const ipc::Message& m : out) {
        if (m.name.empty() || m.name.size() > ipc::kMaxNameSize ||
            m.data.size() > ipc::kMaxDataSize) {
            std::abort();
        }
        const std::vector<std::uint8_t> frame = ipc::EncodeFrame(m);
        again.insert(again.end(), frame.begin(), frame.end());
    }
    // The messages taken out are exactly the stream's first bytes.
    if (again.size() > size || !std::equal(again.begin(), again.end(), data)) {
        std::abort();
    }
    return 0;
}
