#include "uci/command_loop.h"

#include <iostream>
#include <sstream>
#include <string>

#include "position/position.h"
#include "uci/options.h"
#include "uci/perft_command.h"
#include "uci/position_command.h"
#include "uci/sync_out.h"

namespace {

const char* const VersionText = "";

// Build date as DDMMYY from the compiler's "Mmm dd yyyy".
std::string build_date_code() {
    const std::string months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
    std::istringstream date(__DATE__);
    std::string month, day, year;
    date >> month >> day >> year;
    const size_t month_number = 1 + months.find(month) / 4;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d%02zu%s", std::stoi(day), month_number, year.substr(2).c_str());
    return buffer;
}

void set_option(std::istringstream& is) {
    std::string token, name, value;
    is >> token; // "name"

    while (is >> token && token != "value")
        name += (name.empty() ? "" : " ") + token;
    while (is >> token)
        value += (value.empty() ? "" : " ") + token;

    if (Options.contains(name))
        Options[name].assign(value);
    else
        std::cout << SyncOut::Begin << "No such option: " << name << SyncOut::End;
}

} // namespace

std::string engine_name(bool for_uci) {
    std::string name = "Quillon ";
    name += *VersionText ? VersionText : build_date_code();
    name += for_uci ? "\nid author " : " by ";
    name += "the Quillon developers (see AUTHORS file)";
    return name;
}

void run_command_loop(int argc, char* argv[]) {
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += std::string(argv[i]) + " ";

    Position pos;
    StateListPtr states = std::make_unique<StateList>(1);
    pos.set_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, states->back(), nullptr);

    std::string token;
    do {
        if (argc == 1 && !std::getline(std::cin, line))
            line = "quit";

        std::istringstream is(line);
        token.clear();
        is >> std::skipws >> token;

        if (token == "quit" || token == "stop") {
        } else if (token == "uci")
            std::cout << SyncOut::Begin << "id name " << engine_name(true) << "\n" << Options << "\nuciok"
                      << SyncOut::End;
        else if (token == "setoption")
            set_option(is);
        else if (token == "position")
            position_command(is, pos, states, Options["UCI_Chess960"].number() != 0, nullptr);
        else if (token == "go")
            go_perft_command(is, pos);
        else if (token == "d")
            std::cout << SyncOut::Begin << pos << SyncOut::End;
        else if (token == "flip")
            pos.mirror_colors();
        else if (token == "isready")
            std::cout << SyncOut::Begin << "readyok" << SyncOut::End;
        else if (!token.empty() && token[0] != '#')
            std::cout << SyncOut::Begin << "Unknown command: " << line << SyncOut::End;

    } while (token != "quit" && argc == 1);
}
