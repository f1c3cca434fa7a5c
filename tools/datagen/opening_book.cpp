#include "datagen/opening_book.h"

#include <fstream>
#include <sstream>

#include "position/fen_check.h"

namespace Training {

namespace {

// The number after `name` in an EPD operation list ("hmvc 3;"), or `fallback`.
std::string operation_value(const std::string& operations, const std::string& name, const char* fallback) {
    std::istringstream in(operations);
    for (std::string word; in >> word;)
        if (word == name) {
            std::string value;
            if (!(in >> value))
                break;
            if (!value.empty() && value.back() == ';')
                value.pop_back();
            if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos)
                return value;
            break;
        }
    return fallback;
}

} // namespace

std::string epd_to_fen(const std::string& line) {
    std::istringstream in(line);
    std::string fields[4];
    for (std::string& field : fields)
        if (!(in >> field))
            return {};
    std::string rest;
    std::getline(in, rest);
    // A plain FEN keeps its own counters.
    std::istringstream counters(rest);
    std::string clock, move;
    if (counters >> clock >> move && clock.find_first_not_of("0123456789") == std::string::npos
        && move.find_first_not_of("0123456789") == std::string::npos)
        return fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] + " " + clock + " " + move;
    return fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] + " " + operation_value(rest, "hmvc", "0")
           + " " + operation_value(rest, "fmvn", "1");
}

std::vector<std::string> read_openings(const std::string& path) {
    std::vector<std::string> fens;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const std::string fen = epd_to_fen(line);
        if (!fen.empty() && !fen_problem(fen))
            fens.push_back(fen);
    }
    return fens;
}

} // namespace Training
