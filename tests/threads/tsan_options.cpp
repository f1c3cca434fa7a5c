// Under ThreadSanitizer the test binary loads the suppressions for the
// lock-free hash entries itself; TSAN_OPTIONS from the environment still
// takes precedence.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "suppressions=" QUILLON_SOURCE_DIR "/tests/tsan.supp"; }
#endif
