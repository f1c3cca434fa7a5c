// Runs every *.transcript file in this folder against the real binary. The
// folder is read when the test runs, so a new file needs no rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/transcript.h"

namespace {

const std::filesystem::path TranscriptDirectory = std::filesystem::path(QUILLON_SOURCE_DIR) / "tests" / "transcripts";

std::vector<std::filesystem::path> transcript_files() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(TranscriptDirectory))
        if (entry.path().extension() == ".transcript")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(Transcripts, EngineAnswersAsWritten) {
    const auto files = transcript_files();
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        std::ifstream file(path, std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(file), {});
        const std::string failures = run_transcript(text);
        if (!failures.empty())
            ADD_FAILURE() << path.filename().string() << ":\n" << failures;
    }
}
