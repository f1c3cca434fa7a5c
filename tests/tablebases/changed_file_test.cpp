// Table files that change on disk while they are mapped: cut short (a read
// of a page past the new end then faults) or overwritten with zeros in place
// (the data then leads nowhere). Probes must end and fail, and the table is
// reported once on standard error and dropped; a search on the real binary
// still ends with its bestmove.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "search/interactive_engine.h"
#include "tb_test_support.h"

using namespace Syzygy;
using tb_test::TablebaseTest;
namespace fs = std::filesystem;

namespace {

enum class FileChange { CutShort, Zeroed };

// Writable copies of the tables of `code` in a fresh folder.
fs::path copy_tables(const std::string& dir, const std::string& code, const std::string& tag) {
    const fs::path folder = tb_test::make_temp_dir(tag);
    for (const char* ext : {".rtbw", ".rtbz"}) {
        fs::copy_file(fs::path(dir) / (code + ext), folder / (code + ext));
        fs::permissions(folder / (code + ext), fs::perms::owner_write, fs::perm_options::add);
    }
    return folder;
}

// False when the system refuses the change (Windows cuts no mapped file short).
bool change_file(const fs::path& path, FileChange change) {
    std::error_code error;
    if (change == FileChange::CutShort) {
        fs::resize_file(path, 0, error);
        return !error;
    }
    const std::vector<char> zeros(std::size_t(fs::file_size(path)), 0);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.write(zeros.data(), std::streamsize(zeros.size()));
    return bool(file.flush());
}

struct ProbedPosition {
    PositionState st;
    Position pos;
    explicit ProbedPosition(const std::string& fen) { pos.set_from_fen(fen, false, st, nullptr); }
};

} // namespace

TEST_F(TablebaseTest, ProbesOfAChangedFileFailAndDropTheTable) {
    REQUIRE_SYZYGY_FILES(dir);
    for (const FileChange change : {FileChange::CutShort, FileChange::Zeroed}) {
        const fs::path folder = copy_tables(dir, "KQvK", "changed");
        setup(folder.string());
        std::mt19937_64 rng(5);
        ProbeStatus status;
        ProbedPosition first(tb_test::random_fen("KQvK", White, rng));
        wdl_probe(first.pos, status); // maps the file
        ASSERT_NE(status, Failed);

        if (!change_file(folder / "KQvK.rtbw", change)) {
            tb_test::remove_tables(folder);
            continue;
        }
        testing::internal::CaptureStderr();
        int failed = 0;
        for (int i = 0; i < 300; ++i) {
            ProbedPosition s(tb_test::random_fen("KQvK", Color(i & 1), rng));
            wdl_probe(s.pos, status);
            failed += status == Failed;
        }
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string message = change == FileChange::CutShort
                                        ? "Unreadable tablebase file (changed or failed on disk) "
                                        : "Corrupted table in file ";
        EXPECT_EQ(err, message + folder.string() + "/KQvK.rtbw\n") << int(change);
        EXPECT_GT(failed, 0) << int(change);
        // Once dropped, the table is not read again: the last probe fails.
        ProbedPosition last(tb_test::random_fen("KQvK", White, rng));
        wdl_probe(last.pos, status);
        EXPECT_EQ(status, Failed) << int(change);
        tb_test::remove_tables(folder);
    }
}

// The search threads probe the WDL table when it changes: the engine neither
// dies of the bus error nor spins in the decoder, so stop gets its bestmove
// and the engine answers on.
TEST(TablebaseChangedFile, SearchEndsWithABestmove) {
    REQUIRE_SYZYGY_FILES(dir);
    // The repository's own tables stop at four pieces and KRBvKR.
    if (!tb_test::has_table(dir, "KRPvKR"))
        GTEST_SKIP() << "KRPvKR is not in " << dir;
    for (const FileChange change : {FileChange::CutShort, FileChange::Zeroed}) {
        const fs::path folder = copy_tables(dir, "KRPvKR", "search");
        {
            InteractiveEngine engine;
            engine.send("setoption name SyzygyPath value " + folder.string());
            engine.send("position fen 8/8/4k3/8/3KP3/8/1r6/4R3 w - - 0 1");
            engine.send("go infinite");
            bool found;
            engine.read_until("info depth 8 ", found);
            ASSERT_TRUE(found);
            if (change_file(folder / "KRPvKR.rtbw", change)) {
                engine.read_until("info depth", found, std::chrono::milliseconds(1000));
                engine.send("stop");
                const auto lines = engine.read_until("bestmove", found, std::chrono::milliseconds(10000));
                EXPECT_TRUE(found) << int(change);
                engine.send("isready");
                engine.read_until("readyok", found, std::chrono::milliseconds(10000));
                EXPECT_TRUE(found) << int(change);
            }
            EXPECT_EQ(engine.wait_for_exit(), 0) << int(change);
        }
        tb_test::remove_tables(folder);
    }
}
