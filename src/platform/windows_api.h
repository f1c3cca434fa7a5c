// The Windows API as the Windows side of the platform layer includes it: the
// lean header, without the min and max macros that break std::min/std::max.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
