#include "datagen/game_recorder.h"

#include <cstdlib>

namespace Training {

std::optional<int> Adjudicator::add(int ply, Color sideToMove, int score) {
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

    drawRun = std::abs(score) <= settings.drawScore ? drawRun + 1 : 0;
    if (ply >= settings.drawFromPly && drawRun >= settings.drawPlies)
        return 0;
    return std::nullopt;
}

bool GameRecorder::finish(int whiteResult, RecordWriter& writer) {
    for (TrainingRecord& r : records)
        r.result = int8_t(r.sideToMove == White ? whiteResult : -whiteResult);
    const bool ok = writer.write(records.data(), records.size());
    records.clear();
    return ok;
}

} // namespace Training
