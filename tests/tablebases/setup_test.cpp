// Finding, registering and mapping table files, including damaged ones.
#include <cstddef>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

#include "tb_test_support.h"

using namespace Syzygy;
namespace fs = std::filesystem;
using tb_test::TablebaseTest;

namespace {

// Each test prepares a folder of table files, whole, lacking a twin, cut short or altered, hands
// it to setup and then judges the result by the report, LargestTableSize and the status of probes.
// setup registers files by name without judging their content, so a damaged file is still counted
// and its fault shows only when a probe first needs it. The registered tables are global: a new
// setup replaces them, and a temporary folder has to stay in place until the last probe that uses
// it.
struct Probed {
    WdlScore wdl;
    ProbeStatus wdlStatus;
    int dtz;
    ProbeStatus dtzStatus;
};

// Each probe reports through its own status, so one can fail while the other succeeds. A score
// means something only when its status is not Failed.
Probed probe_fen(const std::string& fen) {
    PositionState st;
    Position pos;
    pos.set_from_fen(fen, false, st, nullptr);
    Probed p;
    p.wdl = wdl_probe(pos, p.wdlStatus);
    p.dtz = dtz_probe(pos, p.dtzStatus);
    return p;
}

// The count setup returns, none when the path names no folder.
using Found = std::optional<std::size_t>;

int occurrences(const std::string& text, const std::string& word) {
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// Copies a file, keeping `keep` bytes of it (all when negative), with `xorAt`
// bytes changed at the given offsets.
void copy_damaged(const fs::path& from, const fs::path& to, long keep = -1,
                  std::initializer_list<long> changedOffsets = {}) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A length beyond the end of the file pads it with zero bytes instead of cutting it.
    if (keep >= 0)
        bytes.resize(size_t(keep));
    // Offsets apply after the cut and are not checked, so they must lie within the bytes kept. The
    // XOR always changes a byte, but the same offset given twice restores it.
    for (long at : changedOffsets)
        bytes[size_t(at)] ^= 0x5A;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // setup sees it.
    std::ofstream(to, std::ios::binary) << bytes;
}

const std::string KqvkWin = "8/8/8/4k3/8/8/8/3QK3 w - - 0 1";
const std::string KrvkWin = "8/8/8/4k3/8/8/8/3RK3 w - - 0 1";

} // namespace

TEST_F(TablebaseTest, NoPathMeansNoTablesAndNoReport) {
    for (const char* path : {"<empty>", ""}) {
        EXPECT_EQ(setup(path), Found()) << path;
        EXPECT_EQ(LargestTableSize, 0);
        const Probed p = probe_fen(KqvkWin);
        EXPECT_EQ(p.wdlStatus, Failed);
        EXPECT_EQ(p.dtzStatus, Failed);
    }
    // Two bare kings need no table at all.
    const Probed kings = probe_fen("8/8/8/4k3/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(kings.wdl, Draw);
    EXPECT_EQ(kings.wdlStatus, Success);
    EXPECT_EQ(kings.dtz, 0);
    EXPECT_EQ(kings.dtzStatus, Success);
}

TEST_F(TablebaseTest, FullFolderRegistersEveryWdlFile) {
    REQUIRE_SYZYGY_FILES(dir);
    int wdlFiles = 0, largest = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".rtbw") {
            ++wdlFiles;
            largest = std::max(largest, int(entry.path().stem().string().size()) - 1);
        }
    EXPECT_EQ(setup(dir), Found(wdlFiles));
    EXPECT_EQ(LargestTableSize, largest);
}

TEST_F(TablebaseTest, WdlFileWithoutItsDtzTwin) {
    REQUIRE_SYZYGY_FILES(dir);
    const fs::path tmp = tb_test::make_temp_dir("wdl-only");
    fs::copy_file(fs::path(dir) / "KQvK.rtbw", tmp / "KQvK.rtbw");

    EXPECT_EQ(setup(tmp.string()), Found(1));
    EXPECT_EQ(LargestTableSize, 3);
    const Probed p = probe_fen(KqvkWin);
    EXPECT_EQ(p.wdl, Win);
    EXPECT_EQ(p.wdlStatus, Success);
    EXPECT_EQ(p.dtzStatus, Failed);
    tb_test::remove_tables(tmp);
}

TEST_F(TablebaseTest, SecondDirectoryOfThePathIsSearched) {
    REQUIRE_SYZYGY_FILES(dir);
    const fs::path first = tb_test::make_temp_dir("first"), second = tb_test::make_temp_dir("second");
    for (const char* name : {"KRvK.rtbw", "KRvK.rtbz"})
        fs::copy_file(fs::path(dir) / name, second / name);
    fs::create_directory(first / "KRvK.rtbw"); // not a file: passed over

    EXPECT_EQ(setup(first.string() + ";" + second.string()), Found(1));
    const Probed p = probe_fen(KrvkWin);
    EXPECT_EQ(p.wdl, Win);
    EXPECT_EQ(p.dtzStatus, Success);
    EXPECT_GT(p.dtz, 0);
    tb_test::remove_tables(first);
    tb_test::remove_tables(second);
}

// A wrong magic and a length off the 64-byte rule both make the table
// missing: reported once on standard error, and the engine carries on.
TEST_F(TablebaseTest, DamagedFilesAreReportedOnceAndTreatedAsMissing) {
    REQUIRE_SYZYGY_FILES(dir);
    const fs::path tmp = tb_test::make_temp_dir("damaged");
    const long kqvkSize = long(fs::file_size(fs::path(dir) / "KQvK.rtbw"));
    copy_damaged(fs::path(dir) / "KQvK.rtbw", tmp / "KQvK.rtbw", -1, {0});       // wrong magic
    copy_damaged(fs::path(dir) / "KRvK.rtbw", tmp / "KRvK.rtbw", kqvkSize - 40); // truncated
    fs::copy_file(fs::path(dir) / "KRvK.rtbz", tmp / "KRvK.rtbz");

    EXPECT_EQ(setup(tmp.string()), Found(2));
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        const Probed q = probe_fen(KqvkWin), r = probe_fen(KrvkWin);
        EXPECT_EQ(q.wdlStatus, Failed);
        EXPECT_EQ(r.wdlStatus, Failed);
        EXPECT_EQ(r.dtzStatus, Failed);
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(errors, "Corrupted table in file " + tmp.string() + "/KQvK.rtbw\n"), 1) << errors;
    EXPECT_EQ(occurrences(errors, "Corrupt tablebase file " + tmp.string() + "/KRvK.rtbw\n"), 1) << errors;
    tb_test::remove_tables(tmp);
}

// Files that keep the length rule but are cut short or have scrambled bytes
// must never lead a probe outside the mapping (run under the address
// sanitizer to see it): each probe either fails or gives a score in range.
TEST_F(TablebaseTest, CorruptContentNeverReadsOutsideTheFile) {
    REQUIRE_SYZYGY_FILES(dir);
    const fs::path tmp = tb_test::make_temp_dir("scrambled");
    // The fixed seed makes every run damage the same bytes and probe the same positions.
    std::mt19937_64 rng(7);
    const std::string code = "KQvKR";
    const long size = long(fs::file_size(fs::path(dir) / (code + ".rtbw")));
    std::vector<std::string> fens;
    for (int i = 0; i < 40; ++i)
        fens.push_back(tb_test::random_fen(code, Color(i & 1), rng));

    // The captures stay open across all the variants, so setup is called directly in the loop and
    // not through setup_output.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (int variant = 0; variant < 60; ++variant) {
        // The old file goes before the new one is written, so a table still mapped from the
        // previous variant is not rewritten in place.
        tb_test::remove_tables(tmp / (code + ".rtbw"));
        // The squares crowd the cuts towards the start of the file: 16, 80, 272 and 592 bytes, up
        // to 23120 for variant 19.
        if (variant < 20) // cut at a 64-byte boundary, which the length rule cannot see
            copy_damaged(fs::path(dir) / (code + ".rtbw"), tmp / (code + ".rtbw"), 16 + 64 * (variant * variant));
        else {
            // Offsets start at 4 to leave the magic alone; otherwise the file would be turned down
            // before its content was used. Two changes fall near the start, where the layout is
            // described, and two anywhere.
            std::uniform_int_distribution<long> header(4, 400), anywhere(4, size - 1);
            copy_damaged(fs::path(dir) / (code + ".rtbw"), tmp / (code + ".rtbw"), -1,
                         {header(rng), header(rng), anywhere(rng), anywhere(rng)});
        }
        // Registers the table afresh, so that the verdict on the previous variant does not carry
        // over.
        setup(tmp.string());
        for (const std::string& fen : fens) {
            PositionState st;
            Position pos;
            pos.set_from_fen(fen, false, st, nullptr);
            ProbeStatus status;
            const WdlScore wdl = wdl_probe(pos, status);
            // Scrambled data may well decode to a wrong result, so only the range is checked, not
            // the score.
            EXPECT_TRUE(status == Failed || (wdl >= Loss && wdl <= Win)) << fen;
        }
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    tb_test::remove_tables(tmp);
}
