// Seeded random command lines for the protocol fuzzer, the way a careless or
// hostile controller would write them: every command with odd arguments,
// broken FENs, legal and illegal move lists, odd values for every option
// and every go field, junk bytes. Lines never contain a line break.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

class Position;

// Names an option goes by in the lines, and the values tried.
struct OptionValues {
    std::vector<std::string> names;
    std::vector<std::string> values;
};

struct FuzzSettings {
    std::string scratch_dir; // where a debug log may be written
    std::string syzygy_dir;  // tablebases to point SyzygyPath at; may be empty
};

class FuzzCommands {
public:
    FuzzCommands(uint64_t seed, FuzzSettings settings);

    // The next line; `current` is the position the engine should have, from
    // which legal moves are drawn, and `chess960` the engine's UCI_Chess960.
    std::string next(const Position& current, bool chess960);

    // A number in [0, n).
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }
    bool chance(int percent) { return int(below(100)) < percent; }

private:
    std::string go_line(const Position& current);
    std::string position_line();
    std::string setoption_line();
    std::string bench_line();
    std::string junk_line();
    std::string fen_text();
    std::string move_list(const std::string& fen, bool chess960);
    std::string searchmove_words(const Position& current);
    std::string number_for(const std::string& field);
    const std::string& pick(const std::vector<std::string>& words) { return words[below(words.size())]; }

    std::mt19937_64 rng;
    FuzzSettings settings;
    std::vector<OptionValues> options;
    bool chess960 = false; // of the line being made
};
