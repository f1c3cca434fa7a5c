#include "core/option_registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <utility>

namespace {

// The cast matters: std::tolower is undefined for negative values other than EOF, which a signed
// char can produce.
char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// Leading number of a text, if it starts with one.
bool parse_number(const std::string& text, double& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    out = std::strtod(begin, &end);
    // strtod leaves end at the start when nothing was converted. Trailing text is accepted, so
    // "12abc" yields 12.
    return end != begin;
}

std::string trim_blanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string format_spin_default(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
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

// current_text can copy default_text here because default_text is declared first and so is
// initialised first.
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
        // The result can be ignored: if the text has no leading number, strtod gives 0.
        parse_number(current_text, value);
        return value;
    }
    return current_text == "true" ? 1 : 0;
}

bool UciOption::operator==(const char* word) const { return case_insensitive_equal(current_text, word); }

bool UciOption::assign(const std::string& text) {
    // A string keeps its text as sent; the value of any other kind is one word.
    const std::string value = option_type == "string" ? text : trim_blanks(text);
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
    // Adding a name again replaces the option under a fresh index, so it moves to the end of the
    // printed list and its old index stays unused.
    option.insert_index = insert_counter++;
    options.insert_or_assign(name, std::move(option));
}

std::ostream& operator<<(std::ostream& os, const OptionRegistry& registry) {
    // Scans the map once for each index, which is quadratic. An index that no option holds any
    // longer prints nothing.
    for (uint64_t idx = 0; idx < registry.insert_counter; ++idx)
        for (const auto& [name, option] : registry.options) {
            if (option.insert_index != idx)
                continue;

            os << "\noption name " << name << " type " << option.option_type;
            // Spin defaults are held as "%f" text, so 16 is stored as "16.000000" and cut back to
            // an integer for printing.
            if (option.option_type == "string" || option.option_type == "check" || option.option_type == "combo")
                os << " default " << option.default_text;
            else if (option.option_type == "spin")
                os << " default " << int(std::strtod(option.default_text.c_str(), nullptr)) << " min "
                   << option.min_value << " max " << option.max_value;
            break;
        }
    return os;
}
