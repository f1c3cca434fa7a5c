#include "uci/go_command.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "search/time_manager.h"
#include "uci/position_command.h"

namespace {

// The leading number of a word, saturated at the ends of the 64-bit range.
bool parse_leading_number(std::string_view word, int64_t& value) {
    if (!word.empty() && word[0] == '+')
        word.remove_prefix(1);
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error == std::errc::result_out_of_range) {
        value = word[0] == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        return true;
    }
    return error == std::errc() && end != word.data();
}

// The next word as a number, cut to the range of the field.
template <typename T>
bool read_number(std::istringstream& is, T& field) {
    std::string word;
    int64_t value = 0;
    if (!(is >> word) || !parse_leading_number(word, value)) {
        field = 0;
        return false;
    }
    constexpr int64_t low = std::is_signed_v<T> ? int64_t(std::numeric_limits<T>::min()) : 0;
    constexpr int64_t high = int64_t(std::min<uint64_t>(std::numeric_limits<T>::max(), INT64_MAX));
    field = T(std::clamp(value, low, high));
    return true;
}

// Long algebraic move text: two squares and an optional promotion letter,
// or 0000, the protocol's null move.
bool is_move_text(const std::string& word) {
    if (word == "0000")
        return true;
    auto file = [](char c) { return c >= 'a' && c <= 'h'; };
    auto rank = [](char c) { return c >= '1' && c <= '8'; };
    return (word.size() == 4 || word.size() == 5) && file(word[0]) && rank(word[1]) && file(word[2]) && rank(word[3])
           && (word.size() == 4 || std::string_view("qrbnQRBN").find(word[4]) != std::string_view::npos);
}

} // namespace

bool GoRequest::ends_by_itself() const {
    return !ponder && !limits.infinite
           && (limits.has(Limit::Depth) || limits.has(Limit::Nodes) || limits.has(Limit::MoveTime)
               || limits.has(Limit::Mate) || limits.has(Limit::Perft) || limits.use_time_management());
}

GoRequest parse_go(std::istringstream& is, const Position& pos) {
    GoRequest request;
    SearchLimits& limits = request.limits;
    limits.start_time = now_ms();

    // A limit counts as given once its number is read, whatever the number.
    auto read_limit = [&](auto& field, Limit limit) {
        const bool ok = read_number(is, field);
        if (ok)
            limits.mark_given(limit);
        return ok;
    };

    std::string word;
    bool haveWord = bool(is >> word);
    while (haveWord) {
        if (word == "searchmoves") {
            // A word shaped like a move that names no legal move (0000 never
            // does) is left out and the list goes on; the first word of
            // another shape ends it and is read as the next go word.
            while ((haveWord = bool(is >> word)) && is_move_text(word))
                if (const Move m = to_move(pos, word); m != NoMove)
                    limits.searchmoves.push_back(m);
            continue;
        }

        bool ok = true;
        if (word == "wtime")
            ok = read_limit(limits.time[White], Limit::WhiteTime);
        else if (word == "btime")
            ok = read_limit(limits.time[Black], Limit::BlackTime);
        else if (word == "winc")
            ok = read_number(is, limits.inc[White]);
        else if (word == "binc")
            ok = read_number(is, limits.inc[Black]);
        else if (word == "movestogo")
            ok = read_number(is, limits.movestogo);
        else if (word == "depth")
            ok = read_limit(limits.depth, Limit::Depth);
        else if (word == "nodes")
            ok = read_limit(limits.nodes, Limit::Nodes);
        else if (word == "movetime")
            ok = read_limit(limits.movetime, Limit::MoveTime);
        else if (word == "mate")
            ok = read_limit(limits.mate, Limit::Mate);
        else if (word == "perft")
            ok = read_limit(limits.perft, Limit::Perft);
        else if (word == "infinite")
            limits.infinite = 1;
        else if (word == "ponder")
            request.ponder = true;
        if (!ok)
            break;
        haveWord = bool(is >> word);
    }

    // Perft recurses one stack frame per ply, and no mate lies beyond
    // MaxPly: both are cut to it (the mate test doubles its limit).
    limits.perft = std::clamp(limits.perft, 0, int(MaxPly));
    limits.mate = std::clamp(limits.mate, -int(MaxPly), int(MaxPly));
    return request;
}
