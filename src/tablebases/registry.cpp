#include "tablebases/registry.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <mutex>
#include <vector>

#include "platform/fault_guard.h"
#include "platform/path_list.h"
#include "platform/process_exit.h"
#include "tablebases/index_tables.h"
#include "tablebases/material_keys.h"
#include "tablebases/table_file.h"

namespace Syzygy {

int LargestTableSize = 0;

namespace {

constexpr int RegistryBuckets = 4096;

struct RegistryEntry {
    Key key = 0;
    Table* wdl = nullptr;
    Table* dtz = nullptr;
};

// Robin Hood hashing on the low 12 key bits; the extra bucket stays empty so
// that every lookup ends.
RegistryEntry TableRegistry[RegistryBuckets + 1];
// Tables never move once added: the registry and probing threads point at them.
std::deque<Table> WdlTables;
std::deque<Table> DtzTables;
std::vector<std::string> SearchPath;

std::mutex WdlMapping;
std::mutex DtzMapping;

constexpr const char* CorruptedMessage = "Corrupted table in file ";
constexpr const char* UnreadableMessage = "Unreadable tablebase file (changed or failed on disk) ";

int home_bucket(Key key) { return int(key & (RegistryBuckets - 1)); }

void insert(Key key, Table* wdl, Table* dtz) {
    RegistryEntry entry{key, wdl, dtz};
    for (int bucket = home_bucket(key);; ++bucket) {
        if (bucket == RegistryBuckets) {
            std::cerr << "TB hash table size too low!" << std::endl;
            exit_at_once(1);
        }
        RegistryEntry& resident = TableRegistry[bucket];
        if (resident.key == entry.key || !resident.wdl) {
            resident = entry;
            return;
        }
        if (home_bucket(resident.key) > home_bucket(entry.key))
            std::swap(resident, entry);
    }
}

void release_tables() {
    for (auto* tables : {&WdlTables, &DtzTables}) {
        for (Table& t : *tables)
            Platform::unmap(t.file);
        tables->clear();
    }
    for (RegistryEntry& entry : TableRegistry)
        entry = RegistryEntry{};
}

void add_candidate(const std::string& code) {
    if (locate_file(code + ".rtbw").empty())
        return;

    TableMaterial material;
    if (!material_from_code(code, material))
        return;
    Key key, key2;
    material_keys(code, key, key2);

    Table& wdl = WdlTables.emplace_back();
    wdl.kind = TableKind::Wdl;
    wdl.key = key;
    wdl.key2 = key2;
    wdl.material = material;
    Table& dtz = DtzTables.emplace_back();
    dtz.kind = TableKind::Dtz;
    dtz.key = key;
    dtz.key2 = key2;
    dtz.material = material;

    LargestTableSize = std::max(LargestTableSize, material.piece_count);
    insert(key, &wdl, &dtz);
    insert(key2, &wdl, &dtz);
}

// Candidate materials of up to seven pieces in a fixed order; piece kinds run
// from pawn (1) to queen (5) and the first-named side is never the weaker.
void register_candidates() {
    auto code = [](std::initializer_list<int> strong, std::initializer_list<int> weak) {
        static constexpr char Letter[] = " PNBRQ";
        std::string s = "K";
        for (int p : strong)
            s += Letter[p];
        s += "vK";
        for (int p : weak)
            s += Letter[p];
        return s;
    };

    for (int p1 = 1; p1 <= 5; ++p1) {
        add_candidate(code({p1}, {}));
        for (int p2 = 1; p2 <= p1; ++p2) {
            add_candidate(code({p1, p2}, {}));
            add_candidate(code({p1}, {p2}));
            for (int p3 = 1; p3 <= 5; ++p3)
                add_candidate(code({p1, p2}, {p3}));
            for (int p3 = 1; p3 <= p2; ++p3) {
                add_candidate(code({p1, p2, p3}, {}));
                for (int p4 = 1; p4 <= p3; ++p4) {
                    add_candidate(code({p1, p2, p3, p4}, {}));
                    for (int p5 = 1; p5 <= p4; ++p5)
                        add_candidate(code({p1, p2, p3, p4, p5}, {}));
                    for (int p5 = 1; p5 <= 5; ++p5)
                        add_candidate(code({p1, p2, p3, p4}, {p5}));
                }
                for (int p4 = 1; p4 <= 5; ++p4) {
                    add_candidate(code({p1, p2, p3}, {p4}));
                    for (int p5 = 1; p5 <= p4; ++p5)
                        add_candidate(code({p1, p2, p3}, {p4, p5}));
                }
            }
            for (int p3 = 1; p3 <= p1; ++p3)
                for (int p4 = 1; p4 <= (p3 == p1 ? p2 : p3); ++p4)
                    add_candidate(code({p1, p2}, {p3, p4}));
        }
    }
}

// Opens, checks and parses the table's file; leaves the mapping empty when the
// file is missing or unusable.
void load_table_file(Table& t) {
    const bool wdl = t.kind == TableKind::Wdl;
    const std::string path = locate_file(t.material.code + (wdl ? ".rtbw" : ".rtbz"));
    if (path.empty())
        return;

    const int fd = Platform::open_read_only(path);
    if (fd < 0)
        return;
    uint64_t size = 0;
    if (!Platform::file_size(fd, size)) { // replaced by something other than a file since setup
        Platform::close_file(fd);
        return;
    }
    // A length off the 64-byte rule means a damaged or truncated copy: report
    // it and carry on without the table rather than end a game in progress.
    if (size % 64 != 16) {
        Platform::close_file(fd);
        std::cerr << "Corrupt tablebase file " << path << std::endl;
        return;
    }
    std::string error;
    t.file = Platform::map_read_only(fd, size_t(size), error);
    Platform::close_file(fd);
    // Address space or memory may run out in a long game: the table is
    // dropped and the search goes on without it.
    if (!t.file.data) {
        std::cerr << "Cannot map tablebase file " << path << ": " << error << std::endl;
        return;
    }

    t.path = path;
    const uint8_t* magic = wdl ? WdlMagic : DtzMagic;
    bool parsed = false;
    if (!Platform::guarded([&] { parsed = std::equal(magic, magic + 4, t.file.data) && parse_table_file(t); })) {
        std::cerr << UnreadableMessage << path << std::endl;
        Platform::unmap(t.file);
    } else if (!parsed) {
        std::cerr << CorruptedMessage << path << std::endl;
        Platform::unmap(t.file);
    }
}

} // namespace

std::string locate_file(const std::string& name) {
    for (const std::string& dir : SearchPath) {
        std::string path = dir + "/" + name;
        if (Platform::file_readable(path))
            return path;
    }
    return {};
}

std::optional<std::size_t> setup(const std::string& paths) {
    release_tables();
    LargestTableSize = 0;
    SearchPath.clear();
    if (paths.empty() || paths == "<empty>")
        return std::nullopt;

    SearchPath = Platform::split_path_list(paths);

    init_index_tables();
    register_candidates();
    return WdlTables.size();
}

Table* find_table(Key key, TableKind kind) {
    for (int bucket = home_bucket(key);; ++bucket) {
        const RegistryEntry& entry = TableRegistry[bucket];
        if (!entry.wdl)
            return nullptr;
        if (entry.key == key)
            return kind == TableKind::Wdl ? entry.wdl : entry.dtz;
    }
}

const uint8_t* map_table(Table& t) {
    if (t.ready.load(std::memory_order_acquire))
        return t.dropped.load(std::memory_order_relaxed) ? nullptr : t.file.data;
    std::lock_guard<std::mutex> lock(t.kind == TableKind::Wdl ? WdlMapping : DtzMapping);
    if (!t.ready.load(std::memory_order_relaxed)) {
        load_table_file(t);
        t.ready.store(true, std::memory_order_release);
    }
    return t.file.data;
}

void drop_table(Table& t, bool unreadable) {
    if (!t.dropped.exchange(true, std::memory_order_relaxed))
        std::cerr << (unreadable ? UnreadableMessage : CorruptedMessage) << t.path << std::endl;
}

} // namespace Syzygy
