#include "platform/core/FileIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace core {

namespace fs = std::filesystem;

bool ReadWholeFile(const fs::path& path, std::string& out) {
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    if (size < 0) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(out.data(), size)) {
        out.clear();
        return false;
    }
    return true;
}

bool WriteFileAtomic(const fs::path& path, std::string_view data, std::string* error) {
    static std::atomic<unsigned> counter{0};
    auto fail = [&](const char* what) {
        if (error) {
            *error = std::string(what) + ": " + std::strerror(errno);
        }
        return false;
    };
    fs::path tmp = path;
    tmp += ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return fail("cannot create temporary file");
    }
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int saved = errno;
            close(fd);
            unlink(tmp.c_str());
            errno = saved;
            return fail("write failed");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0 && errno != EINVAL) {
        int saved = errno;
        close(fd);
        unlink(tmp.c_str());
        errno = saved;
        return fail("flush failed");
    }
    if (close(fd) != 0) {
        int saved = errno;
        unlink(tmp.c_str());
        errno = saved;
        return fail("close failed");
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        unlink(tmp.c_str());
        errno = saved;
        return fail("rename failed");
    }
    return true;
}

bool KeepAside(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return true;
    }
    fs::path bad = path;
    bad += ".bad";
    fs::copy_file(path, bad, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

}  // namespace core
