// The engine's name as printed at start-up and in the uci reply.
#pragma once

#include <string>
#include <string_view>

// "Quillon DDMMYY" followed by "\nid author " (for the uci reply) or " by "
// (for the start-up line), then the authors.
std::string engine_name(bool for_uci);

// Six digits DDMMYY from a compiler date text such as "Mar 31 2021"
// (the form of __DATE__, where a one-digit day is padded with a blank).
std::string build_date_code(std::string_view compiler_date);
