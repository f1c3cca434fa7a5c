#include "platform/file_checks.h"

#include <cstring>
#include <sys/stat.h>

namespace Platform {

FileCheck check_input_file(const std::string& path) {
    struct _stat64 info {};
    if (_stat64(path.c_str(), &info) != 0)
        return FileCheck::Missing;
    return (info.st_mode & _S_IFMT) == _S_IFREG ? FileCheck::Usable : FileCheck::NotRegular;
}

FileCheck check_log_file(const std::string& path) {
    struct _stat64 info {};
    if (_stat64(path.c_str(), &info) != 0)
        return FileCheck::Usable; // created by the open, or refused by it with a reason
    return (info.st_mode & _S_IFMT) == _S_IFREG ? FileCheck::Usable : FileCheck::NotRegular;
}

std::string error_text(int error) {
    char buffer[256] = {};
    strerror_s(buffer, sizeof buffer, error);
    return buffer;
}

} // namespace Platform
