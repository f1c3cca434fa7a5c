// The search-independent half of self-play data generation: the rules that
// end a game early once its outcome is clear, and the collection of a
// game's positions, which become records when the result is known.
//
// The games themselves are played by self_play, in worker processes that
// datagen.cpp starts and collects.
#pragma once

#include <optional>
#include <vector>

#include "common/training_record.h"

namespace Training {

struct AdjudicationSettings {
    // Positions far from balance teach the network little (the hybrid
    // evaluation leaves them to the classical one), so decided games end early.
    int winScore = 1000;  // |score| (internal units, about five pawns) at least this ...
    int winPlies = 6;     // ... for this many plies in a row: the leading side wins
    int drawScore = 20;   // |score| at most this ...
    int drawPlies = 12;   // ... for this many plies in a row ...
    int drawFromPly = 80; // ... once the game has reached this ply: a draw
};

// Game results are from white's point of view: 1 white wins, 0 draw, -1 black wins.
class Adjudicator {
public:
    explicit Adjudicator(const AdjudicationSettings& settings) : settings(settings) {}

    // After every searched move, with the search score from the side to
    // move's point of view: the result once the game is decided.
    std::optional<int> add(int ply, Color sideToMove, int score);

private:
    AdjudicationSettings settings;
    int winRun = 0, winSign = 0, drawRun = 0;
};

class GameRecorder {
public:
    // The record's result is filled in by finish.
    void add(const TrainingRecord& record) { records.push_back(record); }
    std::size_t size() const { return records.size(); }

    // Sets every record's result (side to move's view) from the game's
    // result (white's view) and appends the records to the writer; the
    // recorder is empty afterwards.
    bool finish(int whiteResult, RecordWriter& writer);
    // The same without a writer: the records, the recorder left empty.
    std::vector<TrainingRecord> take(int whiteResult);

private:
    std::vector<TrainingRecord> records;
};

} // namespace Training
