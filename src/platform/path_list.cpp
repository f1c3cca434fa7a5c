#include "platform/path_list.h"

namespace Platform {

std::vector<std::string> split_path_list(const std::string& list) {
    std::vector<std::string> directories;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find_first_of(PathListSeparators, start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            directories.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return directories;
}

} // namespace Platform
