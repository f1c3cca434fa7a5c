/*
 * Turns a strength setting into a whole level, then uses that level to bias a random choice among
 * the best root lines.
 */
#include "search/skill.h"

#include <algorithm>
#include <cmath>

#include "search/time_manager.h"

double handicap_float_level(bool limitStrength, double elo, double skillLevel) {
    if (!limitStrength)
        return skillLevel;
    // An elo of 1490 gives (1490 - 1346.6) / 143.4 = 1, hence level 1.
    return std::clamp(std::pow((elo - 1346.6) / 143.4, 1 / 0.806), 0.0, 20.0);
}

int handicap_int_level(double floatLevel, uint64_t r) {
    const double whole = std::floor(floatLevel);
    // Level 5.25 leaves 256, which exceeds 256 of the 1024 possible remainders, so 6 comes up a
    // quarter of the time.
    return int(whole) + ((floatLevel - whole) * 1024 > double(r % 1024) ? 1 : 0);
}

Move handicap_pick(Handicap& handicap, const RootMoves& rootMoves, std::size_t multiPV) {
    // Seeded once per process; the sequence carries over between searches.
    static XorShift64Star rng{uint64_t(now_ms())};

    const int topScore = rootMoves[0].score;
    const int spread = std::min(topScore - int(rootMoves[multiPV - 1].score), int(PawnValueMg));
    const int weakness = 120 - 2 * handicap.level;
    int best = -InfiniteValue;

    for (std::size_t i = 0; i < multiPV; ++i) {
        const int score = rootMoves[i].score;
        // At level 10 weakness is 100; a move 40 behind, with spread 60 and random part 40, gains
        // 6400 / 128 = 50 and can overtake the top move.
        const int push =
            (weakness * (topScore - score) + spread * int(uint32_t(rng.next()) % unsigned(weakness))) / 128;
        if (score + push >= best) {
            best = score + push;
            handicap.chosen = rootMoves[i].pv[0];
        }
    }
    return handicap.chosen;
}
