#include "platform/mapped_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

// Non-blocking so that a FIFO in place of a file cannot stall the caller.
int open_read_only(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

void close_file(int fd) {
    if (fd >= 0)
        ::close(fd);
}

bool file_readable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    int fd = open_read_only(path);
    close_file(fd);
    return fd >= 0;
}

bool file_size(int fd, uint64_t& size) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = uint64_t(info.st_size);
    return true;
}

MappedFile map_read_only(int fd, size_t size, std::string& error) {
    error.clear();
    if (size == 0) {
        error = std::strerror(EINVAL);
        return {};
    }
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        error = std::strerror(errno);
        return {};
    }
    // Probes touch scattered blocks; read-ahead would only waste page cache.
    ::madvise(base, size, MADV_RANDOM);
    return {static_cast<const uint8_t*>(base), size};
}

void unmap(MappedFile& file) {
    if (file.data)
        ::munmap(const_cast<uint8_t*>(file.data), file.size);
    file = {};
}

} // namespace Platform
