#include "platform/compiler_report.h"

// The second layer expands its argument before # quotes it; QUILLON_STRINGIFY_ alone would give
// "__GNUC__" instead of its number.
#define QUILLON_STRINGIFY_(x) #x
#define QUILLON_STRINGIFY(x) QUILLON_STRINGIFY_(x)
#define QUILLON_VERSION_TRIPLE(major, minor, patch) \
    QUILLON_STRINGIFY(major) "." QUILLON_STRINGIFY(minor) "." QUILLON_STRINGIFY(patch)

namespace {

// Clang usually defines __GNUC__ too, so it must be tested first.
constexpr const char* compiler_name() {
#if defined(__clang__)
    return "clang++ " QUILLON_VERSION_TRIPLE(__clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
    return "g++ (GNUC) " QUILLON_VERSION_TRIPLE(__GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
    return "unknown compiler";
#endif
}

constexpr const char* platform_name() {
#if defined(__EMSCRIPTEN__) && defined(__EMSCRIPTEN_PTHREADS__)
    return "WebAssembly (Emscripten, threads)";
#elif defined(__EMSCRIPTEN__)
    return "WebAssembly (Emscripten)";
#elif defined(__linux__)
    return "Linux";
#elif defined(__APPLE__)
    return "Apple";
#elif defined(__MINGW64__)
    return "MinGW64";
#elif defined(_WIN64)
    return "Microsoft Windows 64";
#else
    return "unknown system";
#endif
}

} // namespace

std::string compiler_report() {
    std::string report = "\nCompiled by ";
    report += compiler_name();
    report += " on ";
    report += platform_name();

    report += "\nCompilation settings include: ";
#if defined(__x86_64__) || defined(_WIN64) || defined(__aarch64__)
    report += " 64bit";
#endif
#if defined(__BMI2__)
    report += " BMI2";
#endif
#if defined(__AVX2__)
    report += " AVX2";
#endif
#if defined(__SSE4_1__)
    report += " SSE41";
#endif
#if defined(__SSSE3__)
    report += " SSSE3";
#endif
#if defined(__SSE2__)
    report += " SSE2";
#endif
#if defined(__POPCNT__)
    report += " POPCNT";
#endif
#if defined(__wasm_simd128__)
    report += " SIMD128";
#endif
#if defined(__ARM_NEON)
    report += " NEON";
#endif
#if defined(__ARM_FEATURE_DOTPROD)
    report += " DOTPROD";
#endif

    report += "\n__VERSION__ macro expands to: ";
#if defined(__VERSION__)
    report += __VERSION__;
#else
    report += "(undefined macro)";
#endif
    report += "\n";
    return report;
}
