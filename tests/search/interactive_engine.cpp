/*
 * Gathers engine output up to a line with a wanted prefix, and splits a line into words at
 * whitespace.
 */
#include "interactive_engine.h"

#include <sstream>

std::vector<std::string> InteractiveEngine::read_until(const std::string& prefix, bool& found,
                                                       std::chrono::milliseconds timeout) {
    // The deadline is fixed once for the whole call, so a steady flow of other lines cannot extend
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::string> lines;
    found = false;
    for (std::string line; read_line(line, deadline);) {
        lines.push_back(line);
        if (line.rfind(prefix, 0) == 0) {
            found = true;
            break;
        }
    }
    return lines;
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream is(line);
    std::vector<std::string> words;
    for (std::string w; is >> w;)
        words.push_back(w);
    return words;
}
