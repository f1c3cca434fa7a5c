/*
 * Cuts captured output into lines; replies then drops the first, if there is one.
 */
#include "support/engine_process.h"

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // An unfinished last line still counts: "a\nb" gives two lines, as does "a\nb\n".
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> replies(const EngineRun& run) {
    std::vector<std::string> lines = split_lines(run.out);
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}
