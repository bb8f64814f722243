#include "platform/core/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace core {

namespace fs = std::filesystem;

bool ReadWholeFile(const fs::path& path, std::string& out) {
    out.clear();
    // Non-blocking open so a FIFO in place of a data file cannot hang the caller; only regular
    // files are read (a folder would otherwise report an absurd size).
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    std::string data;
    try {
        if (st.st_size > 0) {
            data.reserve(static_cast<std::size_t>(st.st_size));
        }
        char buf[65536];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                close(fd);
                return false;
            }
            if (n == 0) {
                break;
            }
            data.append(buf, static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        close(fd);
        return false;
    }
    close(fd);
    out = std::move(data);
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
    // The new file takes the place of the old one: it keeps the permissions the user gave it.
    struct stat old {};
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        (void)fchmod(fd, old.st_mode & 07777);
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
