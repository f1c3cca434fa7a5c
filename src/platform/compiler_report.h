// Description of this build, printed by the "compiler" command.
#pragma once

#include <string>

// Compiler name and version, target platform, the instruction sets enabled at
// compile time and the compiler's own version text, each on its own line.
std::string compiler_report();
