#include <gtest/gtest.h>

#include <filesystem>

#include "datagen/game_recorder.h"
#include "datagen/shard_plan.h"
#include "test_records.h"

using namespace Training;

TEST(Adjudication, WinNeedsOneSideAheadForTheWholeRun) {
    const AdjudicationSettings settings{2000, 4, 20, 6, 80};
    Adjudicator a(settings);
    // White to move on even plies; black's scores are from its own view.
    EXPECT_FALSE(a.add(10, White, 2500));
    EXPECT_FALSE(a.add(11, Black, -2600));
    EXPECT_FALSE(a.add(12, White, 1999)); // the run breaks
    EXPECT_FALSE(a.add(13, Black, -2000));
    EXPECT_FALSE(a.add(14, White, 2000));
    EXPECT_FALSE(a.add(15, Black, 2400)); // now black leads: a new run
    EXPECT_FALSE(a.add(16, White, -2400));
    EXPECT_FALSE(a.add(17, Black, 2400));
    // Fourth ply in a row with Black ahead, counted from ply 15, hence -1.
    EXPECT_EQ(a.add(18, White, -3000), -1);

    Adjudicator b(settings);
    for (int ply = 20; ply < 24; ++ply)
        EXPECT_EQ(b.add(ply, ply % 2 ? Black : White, ply % 2 ? -2100 : 2100),
                  ply == 23 ? std::optional(1) : std::nullopt);
}

TEST(Adjudication, DrawOnlyAfterTheGivenPly) {
    Adjudicator a(AdjudicationSettings{2000, 4, 20, 6, 80});
    // The run is longer than six plies well before ply 80, yet no draw may be given until then.
    for (int ply = 70; ply < 80; ++ply)
        EXPECT_FALSE(a.add(ply, ply % 2 ? Black : White, 5));
    EXPECT_EQ(a.add(80, White, -20), 0);

    Adjudicator b(AdjudicationSettings{2000, 4, 20, 6, 80});
    // Five quiet plies, one short of the six needed.
    for (int ply = 90; ply < 95; ++ply)
        EXPECT_FALSE(b.add(ply, White, 0));
    EXPECT_FALSE(b.add(95, Black, 21)); // the run breaks
    EXPECT_FALSE(b.add(96, White, 0));
}

TEST(GameRecorder, ResultsFollowTheSideToMove) {
    const std::string path = temporary_path("game");
    std::filesystem::remove(path);
    RecordWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, error)) << error;
    GameRecorder game;
    for (const TrainingRecord& r : make_test_records(10, 4))
        game.add(r);
    ASSERT_TRUE(game.finish(-1, writer));
    // Finishing a game also empties the recorder.
    EXPECT_EQ(game.size(), 0u);
    writer.close();

    std::vector<TrainingRecord> back;
    ASSERT_TRUE(read_records(path, back, error)) << error;
    ASSERT_EQ(back.size(), 10u);
    for (const TrainingRecord& r : back)
        EXPECT_EQ(r.result, r.sideToMove == White ? -1 : 1);
    std::filesystem::remove(path);
}

// Shards never shrink, and the positions still to play go where the shards
// are smallest, so the shards of a job end as even as they can.
TEST(ShardPlan, SharesEvenOutTheShards) {
    struct Case {
        std::vector<uint64_t> counts;
        uint64_t budget;
        std::vector<uint64_t> targets;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, 3001, {1001, 1000, 1000}},
        {{1001, 1000, 1000}, 4500, {1500, 1500, 1500}},
        {{5000, 0}, 6000, {5000, 1000}},
        {{100, 100}, 50, {100, 100}},
        {{0, 0, 0, 0, 0}, 3, {1, 1, 1, 0, 0}},
        {{7, 2, 9}, 20, {7, 4, 9}},
        {{}, 10, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Training::shard_targets(c.counts, c.budget), c.targets) << "budget " << c.budget;
}
