// How a death test runs the code that must end the process. Normally in a
// fresh run of the test program ("threadsafe": no other thread of this
// process is copied into it). A program under user-mode emulation cannot
// start itself again, so there the child is a plain fork ("fast"); the code
// under test runs before any thread of its own starts.
#pragma once

#if defined(QUILLON_TESTS_UNDER_EMULATION)
inline constexpr const char* DeathTestStyle = "fast";
#else
inline constexpr const char* DeathTestStyle = "threadsafe";
#endif
