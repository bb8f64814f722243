// fuzz-deps: plat_shell
// The file chooser portal answers with URIs: any text must either become an absolute local path
// without a NUL in it, or be refused, without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/shell/FileChooser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string uri(reinterpret_cast<const char*>(data), size);
    const std::string path = shell::PathFromFileUri(uri);
    if (!path.empty() && (path[0] != '/' || path.find('\0') != std::string::npos)) {
        std::abort();
    }
    shell::CaseInsensitiveGlob(uri);
    return 0;
}
