#include "uci/options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <sstream>
#include <utility>

#include "platform/debug_log.h"
#include "uci/command_loop.h"
#include "uci/sync_out.h"

#include "nnue/nnue.h"
#include "tablebases/syzygy.h"
#include "threads/thread_pool.h"
#include "threads/transposition_table.h"

OptionRegistry Options;

namespace {

char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// Leading number of a text, if it starts with one.
bool parse_number(const std::string& text, double& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    out = std::strtod(begin, &end);
    return end != begin;
}

std::string format_spin_default(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

bool on_debug_log_file(const UciOption& o) {
    DebugLog::start(o.text());
    return true;
}

bool on_clear_hash(const UciOption&) {
    new_game();
    return true;
}

// The table is freed and reallocated: never under a running search.
bool on_hash(const UciOption& o) {
    Threads.wait_for_search_finished();
    if (TT.set_size(std::size_t(o)))
        return true;
    std::cout << SyncOut::Begin << "info string Failed to allocate " << std::size_t(o)
              << "MB for transposition table, keeping the previous size" << SyncOut::End;
    return false;
}

bool on_threads(const UciOption& o) {
    if (Threads.set_thread_count(std::size_t(o)))
        return true;
    std::cout << SyncOut::Begin << "info string Failed to start " << std::size_t(o) << " search threads, keeping "
              << Threads.size() << SyncOut::End;
    return false;
}

bool on_syzygy_path(const UciOption& o) {
    Syzygy::on_syzygy_path(o);
    return true;
}

// An empty name names no network file: the loaded network stays.
bool on_network_option(const UciOption& o) {
    if (o.type() == "string" && o.text().empty())
        return false;
    Eval::NNUE::on_network_option_change(o);
    return true;
}

} // namespace

bool case_insensitive_less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

bool case_insensitive_equal(const std::string& a, const std::string& b) {
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

UciOption::UciOption(const char* text, Handler handler)
    : default_text(text), current_text(text), option_type("string"), on_change(handler) {}

UciOption::UciOption(bool value, Handler handler)
    : default_text(value ? "true" : "false"), current_text(default_text), option_type("check"), on_change(handler) {}

UciOption::UciOption(Handler handler) : option_type("button"), on_change(handler) {}

UciOption::UciOption(double value, int min, int max, Handler handler)
    : default_text(format_spin_default(value)), current_text(default_text), option_type("spin"), min_value(min),
      max_value(max), on_change(handler) {}

UciOption::UciOption(const char* definition, const char* current, Handler handler)
    : default_text(definition), current_text(current), option_type("combo"), on_change(handler) {}

double UciOption::number() const {
    if (option_type == "spin") {
        double value = 0;
        parse_number(current_text, value);
        return value;
    }
    return current_text == "true" ? 1 : 0;
}

bool UciOption::operator==(const char* word) const { return case_insensitive_equal(current_text, word); }

bool UciOption::assign(const std::string& value) {
    if (option_type != "button" && option_type != "string" && value.empty())
        return false;

    if (option_type == "check" && value != "true" && value != "false")
        return false;

    if (option_type == "spin") {
        double number = 0;
        // A text that does not begin with a number is ignored like an
        // out-of-range value; the comparison is written so that NaN fails it.
        if (!parse_number(value, number) || !(number >= min_value && number <= max_value))
            return false;
    }

    if (option_type == "combo") {
        if (value == "var")
            return false;
        std::istringstream words(default_text);
        std::string word;
        bool known = false;
        while (words >> word)
            known |= case_insensitive_equal(word, value);
        if (!known)
            return false;
    }

    std::string previous = current_text;
    if (option_type != "button")
        current_text = value;

    if (on_change && !on_change(*this)) {
        current_text = std::move(previous);
        return false;
    }
    return true;
}

void OptionRegistry::add(const std::string& name, UciOption option) {
    option.insert_index = insert_counter++;
    options.insert_or_assign(name, std::move(option));
}

std::ostream& operator<<(std::ostream& os, const OptionRegistry& registry) {
    for (uint64_t idx = 0; idx < registry.insert_counter; ++idx)
        for (const auto& [name, option] : registry.options) {
            if (option.insert_index != idx)
                continue;

            os << "\noption name " << name << " type " << option.option_type;
            if (option.option_type == "string" || option.option_type == "check" || option.option_type == "combo")
                os << " default " << option.default_text;
            else if (option.option_type == "spin")
                os << " default " << int(std::strtod(option.default_text.c_str(), nullptr)) << " min "
                   << option.min_value << " max " << option.max_value;
            break;
        }
    return os;
}

void init_options(OptionRegistry& o) {
    o.add("Debug Log File", UciOption("", on_debug_log_file));
    o.add("Contempt", UciOption(24, -100, 100));
    o.add("Analysis Contempt", UciOption("Both var Off var White var Black var Both", "Both"));
    o.add("Threads", UciOption(1, 1, 512, on_threads));
    o.add("Hash", UciOption(16, 1, 33554432, on_hash));
    o.add("Clear Hash", UciOption(on_clear_hash));
    o.add("Ponder", UciOption(false));
    o.add("MultiPV", UciOption(1, 1, 500));
    o.add("Skill Level", UciOption(20, 0, 20));
    o.add("Move Overhead", UciOption(10, 0, 5000));
    o.add("Slow Mover", UciOption(100, 10, 1000));
    o.add("nodestime", UciOption(0, 0, 10000));
    o.add("UCI_Chess960", UciOption(false));
    o.add("UCI_AnalyseMode", UciOption(false));
    o.add("UCI_LimitStrength", UciOption(false));
    o.add("UCI_Elo", UciOption(1350, 1350, 2850));
    o.add("UCI_ShowWDL", UciOption(false));
    o.add("SyzygyPath", UciOption("<empty>", on_syzygy_path));
    o.add("SyzygyProbeDepth", UciOption(1, 1, 100));
    o.add("Syzygy50MoveRule", UciOption(true));
    o.add("SyzygyProbeLimit", UciOption(7, 0, 7));
    o.add("Use NNUE", UciOption(true, on_network_option));
    o.add("EvalFile", UciOption("nn-62ef826d1a6d.nnue", on_network_option));
}
