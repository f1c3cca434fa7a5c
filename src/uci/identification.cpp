/*
 * Builds the engine's name line, taking the version from the fixed release text when it has one
 * and otherwise from the compiler's build date.
 */
#include "uci/identification.h"

#include <cstdio>
#include <sstream>

namespace {

// The release text; empty, so the build date names the version instead.
constexpr const char* VersionText = "";

} // namespace

std::string build_date_code(std::string_view compiler_date) {
    const std::string_view months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
    std::istringstream date{std::string(compiler_date)};
    std::string month, year;
    int day = 0;
    date >> month >> day >> year;

    // Month names start four characters apart, so "Mar", found at 8, gives 1 + 8 / 4 = 3; with
    // "31" and "2021" the result is "310321".
    const size_t month_number = 1 + months.find(month) / 4;
    const std::string year_digits = year.size() >= 2 ? year.substr(year.size() - 2) : year;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d%02zu%s", day, month_number, year_digits.c_str());
    return buffer;
}

std::string engine_name(bool for_uci) {
    std::string name = "Quillon ";
    name += *VersionText ? VersionText : build_date_code(__DATE__);
    name += for_uci ? "\nid author " : " by ";
    name += "the Quillon developers (see AUTHORS file)";
    return name;
}
