/*
 * Parses a transcript, runs the engine on it and compares what came back. parse_transcript turns
 * the text into arguments, input and a list of expectations for each stream. run_transcript gives
 * these to run_engine in a temporary directory, takes the content of each stream from the captured
 * output or from a file, and has check_lines match it. Mismatches are gathered as text, so one run
 * reports them together, while errors in the transcript itself are thrown.
 */
#include "support/transcript.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "support/engine_process.h"

namespace {

// The search resumes behind the inserted text, so an inserted {DIR} would not be replaced again.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A directory put into a pattern must match only itself: /tmp/a.b becomes \/tmp\/a\.b.
std::string regex_escape(const std::string& text) {
    static const std::string special = R"(\^$.|?*+()[]{}/)";
    std::string escaped;
    for (char c : text) {
        if (special.find(c) != std::string::npos)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string unescape(const std::string& text, int source_line) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case 'x':
            // Here i is at the x: \x41 has size 4 and 1 + 2 is in range, while \x4 has size 3 and
            // throws.
            if (i + 2 >= text.size())
                throw std::runtime_error("line " + std::to_string(source_line) + ": short \\x escape");
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
            break;
        default: throw std::runtime_error("line " + std::to_string(source_line) + ": unknown escape \\" + c);
        }
    }
    return out;
}

bool line_matches(const std::string& line, const LineExpectation& e) {
    if (e.kind == LineExpectation::Exact)
        return line == e.text;
    return std::regex_match(line, std::regex(e.text));
}

// True when the lines from i on meet the expectations from j on with none left over. A Skip tries
// every length, starting with none, and backtracks: for lines a, b, a against "..." and "< a",
// skipping none fails as two lines remain, skipping one fails on b, skipping two succeeds.
bool match_from(const std::vector<std::string>& lines, size_t i, const std::vector<LineExpectation>& expected,
                size_t j) {
    if (j == expected.size())
        return i == lines.size();
    if (expected[j].kind == LineExpectation::Skip) {
        for (size_t k = i; k <= lines.size(); ++k)
            if (match_from(lines, k, expected, j + 1))
                return true;
        return false;
    }
    return i < lines.size() && line_matches(lines[i], expected[j]) && match_from(lines, i + 1, expected, j + 1);
}

// Control bytes become visible, a tab as \x09, so that lines that differ only in them look
// different in a report.
std::string shorten(const std::string& line) {
    constexpr size_t Limit = 200;
    std::string shown;
    for (char c : line.substr(0, Limit)) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            shown += hex;
        } else
            shown += c;
    }
    if (line.size() > Limit)
        shown += "... (" + std::to_string(line.size()) + " bytes)";
    return shown;
}

} // namespace

Transcript parse_transcript(const std::string& text, const std::string& directory) {
    Transcript t;
    std::string stream = "stdout";
    // Indexing creates the entry, so standard output is checked even when no line mentions it, and
    // then must be empty.
    t.streams[stream];

    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string rest = line.size() > 2 ? line.substr(2) : "";
        const std::string with_dir = replace_all(rest, "{DIR}", directory);

        if (line.empty() || line[0] == '#')
            continue;
        // The directory goes in before the escapes are read, so a backslash in its path would be
        // taken as the start of one.
        if (line == ">" || line.starts_with("> "))
            t.input += unescape(with_dir, number) + "\n";
        else if (line == "<" || line.starts_with("< "))
            t.streams[stream].push_back({LineExpectation::Exact, with_dir, number});
        else if (line.starts_with("~ "))
            t.streams[stream].push_back(
                {LineExpectation::Pattern, replace_all(rest, "{DIR}", regex_escape(directory)), number});
        else if (line == "...")
            t.streams[stream].push_back({LineExpectation::Skip, "", number});
        else if (line == "stdout:" || line == "stderr:")
            t.streams[stream = line.substr(0, 6)];
        else if (line.starts_with("file: ")) {
            std::string name = replace_all(line.substr(6), "{DIR}", directory);
            if (!name.starts_with('/'))
                name = directory + "/" + name;
            // This switches the stream and creates its entry at once: a header with no
            // expectations below it demands an empty file.
            t.streams[stream = "file:" + name];
        } else if (line.starts_with("exit: "))
            t.exit_code = std::stoi(line.substr(6));
        else if (line.starts_with("args: ")) {
            // {DIR} is replaced before the split, so a directory with a blank in it would become
            // two arguments.
            std::istringstream words(replace_all(line.substr(6), "{DIR}", directory));
            for (std::string word; words >> word;)
                t.args.push_back(word);
        } else
            throw std::runtime_error("line " + std::to_string(number) + ": not understood: " + line);
    }
    return t;
}

std::string check_lines(const std::vector<std::string>& lines, const std::vector<LineExpectation>& expected) {
    if (match_from(lines, 0, expected, 0))
        return "";

    std::string report = "expected:\n";
    for (const LineExpectation& e : expected)
        report += "  " + std::to_string(e.source_line)
                  + (e.kind == LineExpectation::Exact     ? " < "
                     : e.kind == LineExpectation::Pattern ? " ~ "
                                                          : " ")
                  + (e.kind == LineExpectation::Skip ? "..." : shorten(e.text)) + "\n";
    report += "got:\n";
    for (const std::string& l : lines)
        report += "  | " + shorten(l) + "\n";
    return report;
}

std::string run_transcript(const std::string& text) {
    // Must live until the checks are done: its destructor deletes the files that the loop below
    // reads.
    TempDirectory dir;
    const Transcript t = parse_transcript(text, dir.path());

    EngineRequest request;
    request.args = t.args;
    request.input = t.input;
    request.working_directory = dir.path();
    const EngineRun run = run_engine(request);

    std::string failures;
    if (run.timed_out)
        failures += "timed out\n";
    // A run ended by a signal keeps exit code -1, so comparing the codes too would only repeat the
    // failure.
    if (run.signal)
        failures += "killed by signal " + std::to_string(run.signal) + "\n";
    else if (run.exit_code != t.exit_code)
        failures += "exit code " + std::to_string(run.exit_code) + ", expected " + std::to_string(t.exit_code) + "\n";

    for (const auto& [stream, expected] : t.streams) {
        std::string content;
        if (stream == "stdout")
            content = run.out;
        else if (stream == "stderr")
            content = run.err;
        else {
            // Text mode: a file the engine wrote with the system's line ends
            // reads back with '\n' alone.
            std::ifstream file(stream.substr(5));
            if (!file) {
                failures += stream + ": missing\n";
                continue;
            }
            content.assign(std::istreambuf_iterator<char>(file), {});
        }
        const std::string difference = check_lines(split_lines(content), expected);
        if (!difference.empty())
            failures += stream + ": " + difference;
    }
    // Error output does not fail a run by itself; it is added to explain another failure unless
    // the transcript already checks it.
    if (!failures.empty() && !run.err.empty() && !t.streams.contains("stderr"))
        failures += "stderr:\n" + run.err;
    return failures;
}
