#include "platform/mapped_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/windows_api.h"

namespace Platform {

namespace {

// The system's own text for an error code, without its line end.
std::string system_error_text(DWORD code) {
    char buffer[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

} // namespace

// The C runtime's descriptors keep the interface the same as on Linux; the
// file is opened for shared reading, with caching tuned for random access.
int open_read_only(const std::string& path) {
    return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_RANDOM | _O_NOINHERIT);
}

void close_file(int fd) {
    if (fd >= 0)
        _close(fd);
}

bool file_readable(const std::string& path) {
    struct _stat64 info {};
    if (_stat64(path.c_str(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    int fd = open_read_only(path);
    close_file(fd);
    return fd >= 0;
}

bool file_size(int fd, uint64_t& size) {
    struct _stat64 info {};
    if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    size = uint64_t(info.st_size);
    return true;
}

MappedFile map_read_only(int fd, size_t size, std::string& error) {
    error.clear();
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE || size == 0) {
        error = system_error_text(ERROR_INVALID_PARAMETER);
        return {};
    }

    const uint64_t length = size;
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, DWORD(length >> 32), DWORD(length), nullptr);
    if (!mapping) {
        error = system_error_text(GetLastError());
        return {};
    }
    const void* base = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
    if (!base)
        error = system_error_text(GetLastError());
    // The view holds the mapping open until it is unmapped.
    CloseHandle(mapping);
    if (!base)
        return {};
    return {static_cast<const uint8_t*>(base), size};
}

void unmap(MappedFile& file) {
    if (file.data)
        UnmapViewOfFile(file.data);
    file = {};
}

} // namespace Platform
