// Protocol transcripts: a text file that says what to send to the engine and
// what it must answer.
//
//   # comment                  ignored (an input line "# ..." is written "> # ...")
//   args: word word ...        program arguments, split at blanks
//   > text                     a line written to standard input; \r \t \0 \\ \xHH are escapes
//   < text                     the next line is exactly text
//   ~ regex                    the next line matches regex in full
//   ...                        any number of lines (also none)
//   stdout:                    the lines below check standard output (the default)
//   stderr:                    the lines below check standard error
//   file: name                 the lines below check a file the engine wrote
//   exit: n                    the expected exit code (default 0)
//
// {DIR} stands for the directory the engine runs in, a fresh temporary one.
// Every stream named (standard output always) is checked in full: no line may
// be left over after its last expectation unless that is "...".
#pragma once

#include <map>
#include <string>
#include <vector>

struct LineExpectation {
    enum Kind { Exact, Pattern, Skip } kind;
    std::string text;
    int source_line;
};

struct Transcript {
    std::vector<std::string> args;
    std::string input;
    int exit_code = 0;
    // Keyed by "stdout", "stderr" or "file:" + name.
    std::map<std::string, std::vector<LineExpectation>> streams;
};

// Parses a transcript text; errors name the offending line.
Transcript parse_transcript(const std::string& text, const std::string& directory);

// Empty when the lines meet the expectations, else a description of the difference.
std::string check_lines(const std::vector<std::string>& lines, const std::vector<LineExpectation>& expected);

// Runs a transcript against the engine; empty on success, else every failure.
std::string run_transcript(const std::string& text);
