/*
 * Decides from a run of search scores when a game is won or drawn, and stamps the final result
 * onto its buffered records before handing them over.
 */
#include "datagen/game_recorder.h"

#include <cstdlib>
#include <utility>

namespace Training {

std::optional<int> Adjudicator::add(int ply, Color sideToMove, int score) {
    // White's +900 and then Black's -900 both become +900, so one side's lead keeps a single run
    // going.
    const int whiteScore = sideToMove == White ? score : -score;
    const int sign = whiteScore > 0 ? 1 : -1;
    if (std::abs(score) < settings.winScore)
        winRun = 0;
    else if (winRun > 0 && sign == winSign)
        ++winRun;
    else
        winSign = sign, winRun = 1;
    if (winRun >= settings.winPlies)
        return winSign;

    // Level plies before drawFromPly count too, so a draw can be returned at that very ply.
    drawRun = std::abs(score) <= settings.drawScore ? drawRun + 1 : 0;
    if (ply >= settings.drawFromPly && drawRun >= settings.drawPlies)
        return 0;
    return std::nullopt;
}

std::vector<TrainingRecord> GameRecorder::take(int whiteResult) {
    for (TrainingRecord& r : records)
        r.result = int8_t(r.sideToMove == White ? whiteResult : -whiteResult);
    return std::exchange(records, {});
}

bool GameRecorder::finish(int whiteResult, RecordWriter& writer) {
    const std::vector<TrainingRecord> game = take(whiteResult);
    return writer.write(game.data(), game.size());
}

} // namespace Training
