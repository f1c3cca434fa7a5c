// The registry of named settings offered over the protocol. Values are kept
// as text and converted when read; names match case-insensitively. The
// options themselves and their handlers, which keep the engine's typed
// settings, are listed by the protocol layer (uci/options.h).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>

class UciOption {
public:
    // Runs after a value is stored. Returning false refuses the value (a
    // resource it asks for cannot be had): the option gets its previous text
    // back.
    using Handler = std::function<bool(const UciOption&)>;

    // string
    explicit UciOption(const char* text, Handler handler = nullptr);
    // check (the handler is always named, so that a function passed alone
    // makes a button rather than turning into a bool)
    UciOption(bool value, Handler handler);
    // button
    explicit UciOption(Handler handler = nullptr);
    // spin
    UciOption(double value, int min, int max, Handler handler = nullptr);
    // combo: definition such as "Both var Off var White var Black var Both"
    UciOption(const char* definition, const char* current, Handler handler = nullptr);

    // Number value: a spin's leading number; otherwise 1 for "true", else 0.
    double number() const;
    operator double() const { return number(); }
    const std::string& text() const { return current_text; }
    operator std::string() const { return current_text; }
    // Case-insensitive comparison with a word (combo values).
    bool operator==(const char* word) const;

    const std::string& type() const { return option_type; }
    int min() const { return min_value; }
    int max() const { return max_value; }

    // Validates and stores a value text, then runs the handler. Returns false
    // (leaving the option unchanged) when the value is not acceptable or the
    // handler refuses it. A string keeps the text exactly; for the other
    // kinds blanks around the word are dropped first. An empty text is a
    // value only for strings.
    bool assign(const std::string& text);

    // Registration order, used when printing the list.
    uint64_t insert_index = 0;

private:
    friend std::ostream& operator<<(std::ostream&, const class OptionRegistry&);

    std::string default_text;
    std::string current_text;
    std::string option_type;
    int min_value = 0;
    int max_value = 0;
    Handler on_change = nullptr;
};

bool case_insensitive_less(const std::string& a, const std::string& b);
bool case_insensitive_equal(const std::string& a, const std::string& b);

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const { return case_insensitive_less(a, b); }
};

class OptionRegistry {
public:
    // Adds an option at the end of the printing order.
    void add(const std::string& name, UciOption option);
    bool contains(const std::string& name) const { return options.count(name) != 0; }
    // The option must exist.
    UciOption& operator[](const std::string& name) { return options.at(name); }
    const UciOption& operator[](const std::string& name) const { return options.at(name); }
    void clear() { options.clear(); }

    friend std::ostream& operator<<(std::ostream& os, const OptionRegistry& registry);

private:
    std::map<std::string, UciOption, CaseInsensitiveLess> options;
    uint64_t insert_counter = 0;
};
