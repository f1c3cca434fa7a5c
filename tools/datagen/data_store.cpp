#include "datagen/data_store.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <ostream>
#include <sstream>
#include <vector>

#include "common/training_record.h"

namespace Training {

namespace fs = std::filesystem;

std::string default_store_directory() {
    // An empty variable counts as unset, here and for HOME.
    if (const char* store = std::getenv("QUILLON_STORE"); store && *store)
        return store;
    if (const char* home = std::getenv("HOME"); home && *home)
        return (fs::path(home) / ".cache" / "quillon").string();
    return "quillon-store";
}

std::string recipe_path(const std::string& recordFile) { return recordFile + ".recipe"; }

bool append_recipe_line(const std::string& recordFile, const std::string& line) {
    std::ofstream out(recipe_path(recordFile), std::ios::app);
    out << line << '\n';
    // Flushing before the test turns a failed open or a failed write into false.
    return bool(out.flush());
}

std::string network_fingerprint(std::span<const unsigned char> bytes) {
    uint64_t h = 0xCBF29CE484222325ULL;
    for (const unsigned char b : bytes)
        h = (h ^ b) * 0x100000001B3ULL;
    std::ostringstream s;
    // The shift keeps the upper 48 of 64 bits, which is 12 hex digits; zero fill keeps the length
    // fixed.
    s << std::hex << std::setw(12) << std::setfill('0') << (h >> 16);
    return s.str();
}

std::string utc_timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

uint64_t records_in_file(const std::string& path) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    return ec || size < RecordHeaderSize ? 0 : (size - RecordHeaderSize) / sizeof(TrainingRecord);
}

namespace {

// The recipe's run lines reduced to what tells runs apart.
std::vector<std::string> run_kinds(const fs::path& recordFile) {
    std::ifstream in(recipe_path(recordFile.string()));
    std::vector<std::string> kinds;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("run "))
            continue;
        std::istringstream words(line);
        std::string word, kind;
        while (words >> word)
            if (word.starts_with("eval=") || word.starts_with("network=") || word.starts_with("nodes="))
                kind += (kind.empty() ? "" : " ") + word;
        // Runs that differ only in seed, date or other words collapse into one kind, kept in
        // first-seen order.
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            kinds.push_back(kind);
    }
    return kinds;
}

} // namespace

bool summarise_store(const std::string& directory, std::ostream& out) {
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) {
        out << "store " << directory << ": no such folder (nothing generated yet)\n";
        return false;
    }
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(directory, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && is_record_file_name(it->path().filename().string()))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());

    out << "store " << directory << "\n";
    uint64_t total = 0;
    std::map<std::string, uint64_t> byKind;
    for (const fs::path& f : files) {
        const uint64_t n = records_in_file(f.string());
        total += n;
        const std::vector<std::string> kinds = run_kinds(f);
        std::string joined;
        for (const std::string& k : kinds)
            joined += (joined.empty() ? "" : "; ") + k;
        byKind[joined.empty() ? "no recipe" : joined] += n;
        out << std::setw(12) << n << "  " << fs::relative(f, directory, ec).string() << "  "
            << (joined.empty() ? "(no recipe)" : joined) << "\n";
    }
    for (const auto& [kind, n] : byKind)
        out << std::setw(12) << n << "  positions from " << kind << "\n";
    out << std::setw(12) << total << "  positions in " << files.size() << " files\n";
    return true;
}

} // namespace Training
