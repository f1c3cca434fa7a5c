// Read-only memory mapping of a whole file, used for tablebase files that are
// far too large to load and are read at random places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

// A mapped file; `data` is null when nothing is mapped.
struct MappedFile {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Descriptor of a file opened for reading, or -1 when it cannot be opened.
int open_read_only(const std::string& path);
void close_file(int fd);
// True when `path` names a regular file that can be opened for reading.
bool file_readable(const std::string& path);
// Size in bytes of an open file; false if it cannot be determined.
bool file_size(int fd, uint64_t& size);

// Maps `size` bytes of an open file read-only with a random-access hint. On
// failure returns an empty mapping and sets `error` to the system's reason.
// The descriptor may be closed once this returns.
MappedFile map_read_only(int fd, size_t size, std::string& error);
void unmap(MappedFile& file);

} // namespace Platform
