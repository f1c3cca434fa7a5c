#include "platform/file_checks.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

FileCheck check_input_file(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return FileCheck::Missing;
    return S_ISREG(info.st_mode) ? FileCheck::Usable : FileCheck::NotRegular;
}

FileCheck check_log_file(const std::string& path) {
    struct stat info {};
    // A name that cannot be looked at is left to the open, which creates the
    // file or says why it cannot.
    if (::stat(path.c_str(), &info) != 0)
        return FileCheck::Usable;
    if (S_ISREG(info.st_mode))
        return FileCheck::Usable;
    if (!S_ISCHR(info.st_mode))
        return FileCheck::NotRegular;
    // A character device is a terminal only if it says so once opened; the
    // open must not wait for a device that is not ready.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const bool terminal = fd >= 0 && ::isatty(fd);
    if (fd >= 0)
        ::close(fd);
    return terminal ? FileCheck::Usable : FileCheck::NotRegular;
}

std::string error_text(int error) { return std::strerror(error); }

} // namespace Platform
