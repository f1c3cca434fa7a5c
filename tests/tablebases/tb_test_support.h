// Where the tests find real tablebase files, and fixtures built from them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tb_test {

// QUILLON_SYZYGY_DIR if set, else the shared folder next to the source tree
// or at its usual place; empty when none holds the files.
inline std::string syzygy_dir() {
    namespace fs = std::filesystem;
    std::string candidates[3];
    if (const char* env = std::getenv("QUILLON_SYZYGY_DIR"))
        candidates[0] = env;
    candidates[1] = std::string(QUILLON_SOURCE_DIR) + "/../shared/syzygy";
    candidates[2] = "/work/shared/syzygy";
    for (const std::string& dir : candidates)
        if (!dir.empty() && fs::exists(fs::path(dir) / "KQvK.rtbw"))
            return fs::weakly_canonical(dir).string();
    return {};
}

// A fresh empty directory under the system's temporary folder.
inline std::filesystem::path make_temp_dir(const std::string& tag) {
    namespace fs = std::filesystem;
    fs::path base = fs::temp_directory_path() / ("quillon-tb-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    return base;
}

} // namespace tb_test

#define REQUIRE_SYZYGY_FILES(dir)                                                                            \
    const std::string dir = tb_test::syzygy_dir();                                                           \
    if (dir.empty())                                                                                         \
    GTEST_SKIP() << "Syzygy files not found (set QUILLON_SYZYGY_DIR or provide ../shared/syzygy)"
