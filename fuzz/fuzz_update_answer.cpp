// fuzz-deps: update
// The update service's answer is outside input: any bytes must either give a usable answer with
// state 1 or 7, or an unusable one that shows nothing, without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/UpdateQuery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The answer is read as text up to its first zero byte, as the query reads its buffer.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string answer(bytes.c_str());
    for (int hexFlag : {0, 2}) {
        const update::UpdateCheckResult r = update::ParseUpdateAnswer(answer, 0x133, hexFlag);
        if (r.usable && r.state != update::kStateNewer && r.state != update::kStateUpToDate) {
            std::abort();
        }
        if (!r.usable && (r.state != update::kStateUnknown || !r.newVersionText.IsEmpty())) {
            std::abort();
        }
    }
    return 0;
}
