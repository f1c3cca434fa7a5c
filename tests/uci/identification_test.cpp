/*
 * Checks the texts by which the engine identifies itself and the way a program path is split into
 * folders. The date code tested first is the part of the engine's name that changes with the
 * build, so the name is compared around it. The path cases differ by platform, since separators
 * and the treatment of a leading dot differ.
 */
#include <gtest/gtest.h>

#include "platform/program_paths.h"
#include "uci/identification.h"

TEST(Identification, DateCodeFromCompilerDate) {
    EXPECT_EQ(build_date_code("Mar 31 2021"), "310321");
    // The compiler's date pads a one-digit day with a blank, which has to come out as a zero.
    EXPECT_EQ(build_date_code("Jan  5 2024"), "050124");
    EXPECT_EQ(build_date_code("Dec 25 1999"), "251299");
}

TEST(Identification, BannerAndUciForms) {
    const std::string banner = engine_name(false);
    EXPECT_TRUE(banner.starts_with("Quillon "));
    EXPECT_TRUE(banner.ends_with(" by the Quillon developers (see AUTHORS file)"));
    // The date of this build is not known here, so a sample date of the same length stands in for
    // it.
    EXPECT_EQ(banner.size(), std::string("Quillon 310321 by the Quillon developers (see AUTHORS file)").size());
    // The first 14 characters are "Quillon " (8) and the date code (6).
    EXPECT_EQ(engine_name(true), banner.substr(0, 14) + "\nid author the Quillon developers (see AUTHORS file)");
}

TEST(ProgramPaths, BinaryDirectoryFromProgramPath) {
    const struct {
        const char* program;
        const char* working;
        const char* binary_directory;
    } cases[] = {
#ifdef _WIN32
        // Either separator ends a folder; the program's own form is the backslash.
        {"C:\\Engines\\quillon.exe", "C:\\Users\\a", "C:\\Engines\\"},
        {"C:/Engines/quillon.exe", "C:\\Users\\a", "C:/Engines/"},
        {"D:\\x/y\\quillon.exe", "C:\\Users\\a", "D:\\x/y\\"},
        {".\\quillon.exe", "C:\\Users\\a", "C:\\Users\\a\\"},
        {"quillon", "C:\\Users\\a", "C:\\Users\\a\\"},
        {"./build/quillon", "C:\\Users\\a", "./build/"},
        {"quillon", "", ".\\"},
#else
        {"/usr/games/quillon", "/home/a", "/usr/games/"},
        {"./quillon", "/home/a", "/home/a/"},
        {"quillon", "/home/a", "/home/a/"},
        {"build/native/quillon", "/home/a", "build/native/"},
        {"../bin/quillon", "/home/a", "../bin/"},
        {"./build/quillon", "/home/a", "/home/a/build/"},
        // Without a working directory the relative form stays rather than
        // turning into the root directory.
        {"quillon", "", "./"},
        {"", "/home/a", "/home/a/"},
#endif
    };
    // The folder keeps its final separator. Outside Windows a leading dot gives way to the working
    // directory, so ./build/quillon in /home/a yields /home/a/build/, while ../bin/ stays as
    // given.
    for (const auto& c : cases) {
        const ProgramPaths paths = make_program_paths(c.program, c.working);
        EXPECT_EQ(paths.binary_directory, c.binary_directory) << c.program << " in " << c.working;
        EXPECT_EQ(paths.program_path, c.program);
        EXPECT_EQ(paths.working_directory, c.working);
    }
}
