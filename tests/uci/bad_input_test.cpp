// The protocol reader against hostile input, through the real binary: no line
// may crash or hang it, and isready must still be answered afterwards.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/engine_process.h"

using namespace std::string_literals;

namespace {

// Newline is left out because it would end the line, so the result holds the other 255 values, NUL
// and carriage return among them. The counter is an int because a char cannot reach 256 and the
// loop would never end.
std::string every_byte_but_newline() {
    std::string line;
    for (int c = 0; c < 256; ++c)
        if (c != '\n')
            line += char(c);
    return line;
}

// The 128 values outside ASCII, which are negative where char is signed. The text starts with
// 0x80, a continuation byte, so it is not valid UTF-8 either.
std::string high_bytes() {
    std::string line;
    for (int c = 128; c < 256; ++c)
        line += char(c);
    return line;
}

// The checks do not stop the test, so one failing run reports all that went wrong with it. Any
// text on the error stream counts as a failure, even when the exit code is 0.
void expect_clean_exit(const EngineRun& run) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
}

} // namespace

// Each case gets a process of its own, so no line can profit or suffer from the state an earlier
// one left behind.
TEST(BadInput, EachNastyLineIsSurvivedAndIsreadyAnswered) {
    const std::string megabyte(1 << 20, 'x');
    const std::string blank_megabyte(1 << 20, ' ');
    // The s suffix on literals with \0 keeps the NUL: "\0"s is one byte long, while the plain
    // literal would turn into an empty string.
    const struct {
        const char* what;
        std::string line;
        // Lines expected before the readyok that answers the added isready. An empty list means
        // the engine must pass over the line in silence.
        std::vector<std::string> reply;
    } cases[] = {
        {"empty line", "", {}},
        {"blanks and tabs", "  \t \v\f ", {}},
        {"lone carriage return", "\r", {}},
        {"isready with CR", "isready\r", {"readyok"}},
        {"NUL alone", "\0"s, {"Unknown command: \0"s}},
        {"NUL after a word", "isready\0"s, {"Unknown command: isready\0"s}},
        {"every byte value", every_byte_but_newline(), {"Unknown command: " + every_byte_but_newline()}},
        {"bytes 128-255", high_bytes(), {"Unknown command: " + high_bytes()}},
        {"terminal escape", "\x1b[2J\x1b[H", {"Unknown command: \x1b[2J\x1b[H"}},
        {"megabyte word", megabyte, {"Unknown command: " + megabyte}},
        {"megabyte of blanks", blank_megabyte, {}},
        {"megabyte after a comment", "#" + megabyte, {}},
        {"megabyte option name", "setoption name " + megabyte, {"No such option: " + megabyte}},
        {"megabyte option value", "setoption name Contempt value " + megabyte, {}},
        {"setoption alone", "setoption", {"No such option: "}},
        {"setoption name", "setoption name", {"No such option: "}},
        {"setoption name value", "setoption name value 3", {"No such option: "}},
        {"setoption without name word", "setoption value 5", {"No such option: 5"}},
        {"setoption without value", "setoption name Hash", {}},
        {"setoption empty value", "setoption name Hash value", {}},
        {"spin value nan", "setoption name Hash value nan", {}},
        {"spin value inf", "setoption name Hash value -inf", {}},
        {"spin value huge", "setoption name Threads value 1e999", {}},
        {"spin value long digits", "setoption name Threads value " + std::string(5000, '9'), {}},
        {"combo value var", "setoption name Analysis Contempt value var", {}},
        {"button with value", "setoption name Clear Hash value yes", {}},
        {"word run together", "isready2", {"Unknown command: isready2"}},
        {"position junk",
         "position fen \xff\xfe moves \0 zz"s,
         {"info string Invalid FEN, position unchanged: white does not have exactly one king"}},
        {"position unknown word", "position foo", {}},
        {"position without word", "position", {}},
    };

    for (const auto& c : cases) {
        EngineRequest request;
        // The line break ends the case's line, so isready reaches the reader as a line of its own.
        // No quit follows: the engine has to leave at the end of its input.
        request.input = c.line + "\nisready\n";
        const EngineRun run = run_engine(request);

        // The whole output is compared, so one extra line fails as well. "isready with CR" lists a
        // readyok itself and therefore expects two in all.
        std::vector<std::string> expected = c.reply;
        expected.push_back("readyok");
        SCOPED_TRACE(c.what);
        expect_clean_exit(run);
        EXPECT_EQ(replies(run), expected);
    }
}

TEST(BadInput, LastLineWithoutLineBreakIsStillRead) {
    EngineRequest request;
    // Only the end of the input ends this line; a reader that waits for a line break would drop it
    // and print nothing.
    request.input = "isready";
    const EngineRun run = run_engine(request);
    expect_clean_exit(run);
    EXPECT_EQ(replies(run), std::vector<std::string>{"readyok"});
}

// Thousands of generated lines: command words with mangled arguments, random
// bytes, white space of every kind. Generated lines never start with quit,
// isready or a command that would search, and never name options whose
// values reach the file system or large allocations.
TEST(BadInput, RandomLinesNeverStopTheReader) {
    constexpr int LineCount = 4000;
    constexpr int ReadyEvery = 200;
    // A fixed seed gives the same lines in each run. The generator's numbers are set by the C++
    // standard and are reduced with % below, because the results of the library's distributions
    // may differ between implementations.
    const unsigned seed = 20240611;
    std::mt19937 rng(seed);
    // The list must not be empty, as the remainder by a size of zero is undefined.
    auto pick = [&](const std::vector<std::string>& words) { return words[rng() % words.size()]; };

    // The empty word lets a line begin with white space or consist of nothing at all.
    const std::vector<std::string> first_words = {"uci",       "position", "ucinewgame", "flip", "stop",
                                                  "ponderhit", "compiler", "setoption",  "#",    "foo",
                                                  "",          "UCI",      "isready!"};
    // An empty word puts two separators next to each other. NUL needs the s suffix here too, or it
    // would be a second empty word.
    const std::vector<std::string> words = {
        "name", "value", "startpos", "fen",  "moves", "e2e4", "e7e8Q", "0000", "-1",
        "1e9",  "nan",   "true",     "TRUE", "var",   "Both", "white", "\xff", "8/8/8/8/8/8/8/K6k",
        "w",    "-",     "KQkq",     "",     "\0"s,   "\r",   "\t"};
    const std::vector<std::string> option_names = {"Contempt",    "multipv", "Ponder",       "Analysis Contempt",
                                                   "Skill Level", "UCI_Elo", "Slow Mover",   "Clear Hash",
                                                   "No Such",     "",        "UCI_Chess960", "SyzygyProbeDepth"};
    const std::vector<std::string> blanks = {" ", "  ", "\t", "\r", " \r", "\v", "\f"};

    // Between 0 and 299 bytes. A line break among them would split the text into two lines, the
    // second of which would escape the check for reserved first words, so it becomes a blank.
    auto random_bytes = [&] {
        std::string text(rng() % 300, ' ');
        for (char& c : text) {
            c = char(rng() % 256);
            if (c == '\n')
                c = ' ';
        }
        return text;
    };

    // One line in four is random bytes and one in four a setoption; the remaining two values of
    // the remainder fall to the default branch, a command word with arguments.
    auto random_line = [&] {
        switch (rng() % 4) {
        case 0: return random_bytes();
        case 1: {
            std::string line = "setoption";
            // The words name and value are each left out one time in four, so 9 of 16 setoption
            // lines on average have both.
            if (rng() % 4)
                line += " name";
            line += ' ';
            line += pick(option_names);
            if (rng() % 4) {
                line += " value ";
                line += pick(words);
            }
            return line;
        }
        default: {
            std::string line = pick(first_words);
            // Between 0 and 7 arguments, each with its own separator in front.
            for (int n = int(rng() % 8); n > 0; --n) {
                line += pick(blanks);
                line += pick(words);
            }
            return line;
        }
        }
    };

    std::string input;
    for (int i = 1; i <= LineCount; ++i) {
        // The word "isready!" from the list begins with a reserved word as well and is sent as
        // "xisready!", so it cannot add a readyok to the count.
        std::string line = random_line();
        // A mangled line may by chance begin with one of the words kept out.
        for (const char* reserved : {"quit", "isready", "go", "bench", "eval", "d"})
            if (line.starts_with(reserved))
                line = std::string(1, 'x') + line;
        input += line + "\n";
        if (i % ReadyEvery == 0)
            input += "isready\n";
    }

    EngineRequest request;
    request.input = input;
    // Every ucinewgame and Clear Hash among the lines clears the hash table and
    // the thread statistics, which is slow under the thread sanitizer.
    request.timeout = std::chrono::seconds(180);
    // One process reads all the lines, so options and positions set by earlier lines are still in
    // force for later ones.
    const EngineRun run = run_engine(request);

    SCOPED_TRACE("seed " + std::to_string(seed));
    expect_clean_exit(run);
    // The other replies depend on the generated lines, so only whole lines equal to readyok are
    // counted. With 4000 lines and an isready after each 200th, 20 are due, the last one after the
    // final generated line.
    int ready_count = 0;
    for (const std::string& line : split_lines(run.out))
        ready_count += line == "readyok";
    EXPECT_EQ(ready_count, LineCount / ReadyEvery);
}
