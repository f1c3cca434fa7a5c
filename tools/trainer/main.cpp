// trainer train --data FILE [--data FILE ...] [options]
// trainer export --checkpoint FILE --output FILE
// trainer check --network FILE
#include <glob.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "common/fen_board.h"
#include "common/training_record.h"
#include "nnue/network_file.h"
#include "trainer/activity.h"
#include "trainer/network_export.h"
#include "trainer/record_filter.h"
#include "trainer/sample.h"
#include "trainer/training_run.h"

namespace {

constexpr const char* Usage =
    "usage: trainer train --data FILE [--data FILE ...] [options]   (FILE may be a pattern: 'data.bin.*')\n"
    "       trainer export --checkpoint FILE --output FILE\n"
    "       trainer check --network FILE [--fen FEN ...]   (loads it as the engine does and\n"
    "                                 prints the engine's network value of each position)\n"
    "       trainer units --network FILE --data FILE [--limit N]   (the engine's evaluation\n"
    "                                 through the network against the records' scores)\n"
    "       trainer activity --network FILE --data FILE [--limit N]   (the share of the first\n"
    "                                 layer's inputs, and of their groups of four, that are non-zero)\n"
    "train options (defaults in brackets):\n"
    "  --epochs N [20]            --epoch-positions N [one pass]   --batch N [16384]\n"
    "  --threads N [all cores]    --lr X [0.001]                   --lr-drop-every N [0: never]\n"
    "  --lr-drop X [0.3]          --lambda X [0.75] weight of the score against the game result\n"
    "  --score-scale X [410]      internal units per unit of the sigmoid's argument\n"
    "  --l1 X [0]                 L1 penalty on the transformed values (each 0..1), added to the\n"
    "                             loss: more of the first layer's inputs become zero\n"
    "  --validation X [0.02]      fraction of records held out (the last ones)\n"
    "  --validation-max N [1000000]  --seed N [1]                  --time-limit SECONDS [none]\n"
    "  --checkpoint FILE          saved after every epoch           --resume (continue from --checkpoint)\n"
    "  --init FILE                start from this network's weights instead of random ones\n"
    "  --csv FILE                 per-epoch losses                  --export FILE network at the end\n"
    "  --quantise-from N          first epoch trained through the file's integer grid (0: never)\n"
    "                             [the last quarter of the epochs, or of the time limit]\n"
    "  --layer-stacks N           1, or 8: a layer stack for each band of material (pieces - 1) / 4\n"
    "                             [those of the --init network or the checkpoint resumed, else 1];\n"
    "                             --init from a network of one stack starts each stack as its copy\n"
    "  --tiny                     a 16-wide network for smoke tests (cannot be exported)\n"
    "  --half N [256]             values per half, a multiple of 8: wider than 256, an --init\n"
    "                             network is widened with new values it gives no weight, and\n"
    "                             the result cannot be exported (for measuring the losses)\n"
    "  --first N                  read only the first N records of each file of the --data before it\n"
    "  --max-gap CP --gap-network FILE   leave out records whose score is more than CP centipawns\n"
    "                             from their evaluation through that network\n";

// Each position of a batch keeps 2 KB of gradients until the batch ends.
constexpr int MaxBatchSize = 1 << 18;

// Accepts a number only if it uses up the whole text. For an integer, "1e6" fails, because
// from_chars stops at the "e" after reading 1. For a floating type, stod reports text without a
// number or out of range by throwing, which the catch turns into false.
template <typename T>
bool parse_number(const char* text, T& value) {
    const char* end = text + std::strlen(text);
    if constexpr (std::is_floating_point_v<T>) {
        try {
            std::size_t used;
            value = T(std::stod(text, &used));
            return used == std::size_t(end - text);
        } catch (...) {
            return false;
        }
    } else {
        const auto [ptr, ec] = std::from_chars(text, end, value);
        return ec == std::errc() && ptr == end;
    }
}

// A record file, or a pattern naming several (the shards of an MPI job:
// "data.bin.*"), added in name order; a pattern takes only record files, not
// their recipes. False if a pattern matches none.
bool add_data_files(const std::string& pattern, std::vector<Training::DataFile>& files) {
    if (pattern.find_first_of("*?[") == std::string::npos) {
        files.push_back(pattern);
        return true;
    }
    glob_t matches;
    bool found = false;
    if (glob(pattern.c_str(), 0, nullptr, &matches) == 0)
        for (std::size_t i = 0; i < matches.gl_pathc; ++i)
            if (Training::is_record_file_name(std::filesystem::path(matches.gl_pathv[i]).filename().string())) {
                files.emplace_back(matches.gl_pathv[i]);
                found = true;
            }
    globfree(&matches);
    return found;
}

// Exit status 2 marks a command line error and comes with the usage text; the check and units
// commands return 1 when a file or position can't be used.
int fail(const std::string& message) {
    std::cerr << "trainer: " << message << "\n" << Usage;
    return 2;
}

int train_command(int argc, char** argv) {
    Training::RunSettings s;
    s.threads = int(std::max(1u, std::thread::hardware_concurrency()));
    std::size_t firstUnlimited = 0; // the files of the last --data start here
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--resume") {
            s.resume = true;
            continue;
        }
        if (name == "--tiny") {
            s.shape = {16, 8, 8};
            continue;
        }
        if (i + 1 >= argc)
            return fail("missing value after " + name);
        const char* value = argv[++i];
        bool ok = true;
        if (name == "--data")
            firstUnlimited = s.dataFiles.size();
        if (name == "--data")
            ok = add_data_files(value, s.dataFiles);
        else if (name == "--first") {
            // The first N records of each file the --data before it named.
            uint64_t first = 0;
            ok = !s.dataFiles.empty() && parse_number(value, first) && first > 0;
            for (std::size_t f = firstUnlimited; ok && f < s.dataFiles.size(); ++f)
                s.dataFiles[f].firstRecords = first;
        } else if (name == "--max-gap")
            ok = parse_number(value, s.maxEvalGap) && s.maxEvalGap > 0;
        else if (name == "--gap-network")
            s.gapNetwork = value;
        else if (name == "--checkpoint")
            s.checkpoint = value;
        else if (name == "--init")
            s.initialNetwork = value;
        else if (name == "--csv")
            s.csv = value;
        else if (name == "--export")
            s.exportPath = value;
        else if (name == "--epochs")
            ok = parse_number(value, s.epochs) && s.epochs >= 0;
        else if (name == "--epoch-positions")
            ok = parse_number(value, s.epochPositions);
        else if (name == "--batch")
            ok = parse_number(value, s.batchSize) && s.batchSize > 0 && s.batchSize <= MaxBatchSize;
        else if (name == "--threads")
            ok = parse_number(value, s.threads) && s.threads > 0 && s.threads <= 1024;
        else if (name == "--lr")
            ok = parse_number(value, s.learningRate) && s.learningRate > 0;
        else if (name == "--lr-drop-every")
            ok = parse_number(value, s.learningRateDropEvery) && s.learningRateDropEvery >= 0;
        else if (name == "--lr-drop")
            ok = parse_number(value, s.learningRateDrop) && s.learningRateDrop > 0;
        else if (name == "--lambda")
            ok = parse_number(value, s.loss.lambda) && s.loss.lambda >= 0 && s.loss.lambda <= 1;
        else if (name == "--l1")
            ok = parse_number(value, s.loss.activationPenalty) && s.loss.activationPenalty >= 0;
        else if (name == "--score-scale")
            ok = parse_number(value, s.loss.scoreScale) && s.loss.scoreScale > 0;
        else if (name == "--validation")
            ok = parse_number(value, s.validationFraction) && s.validationFraction >= 0 && s.validationFraction < 1;
        else if (name == "--validation-max")
            ok = parse_number(value, s.validationMax);
        else if (name == "--quantise-from")
            ok = parse_number(value, s.quantiseFromEpoch) && s.quantiseFromEpoch >= 0;
        else if (name == "--seed")
            ok = parse_number(value, s.seed);
        else if (name == "--half")
            ok = parse_number(value, s.shape.half) && s.shape.half >= Eval::NNUE::HalfWidth && s.shape.half % 8 == 0
                 && s.shape.half <= Training::MaxLayerWidth;
        else if (name == "--layer-stacks")
            ok = parse_number(value, s.layerStacks)
                 && (s.layerStacks == 1 || s.layerStacks == Eval::NNUE::LayerStackCount);
        else if (name == "--time-limit")
            ok = parse_number(value, s.timeLimit) && s.timeLimit >= 0;
        else
            return fail("unknown option " + name);
        if (!ok)
            return fail("bad value for " + name + ": " + value);
    }
    if (s.dataFiles.empty())
        return fail("no --data file");
    if (!s.exportPath.empty() && !s.shape.is_engine_shape())
        return fail("--export needs the engine's widths: no --tiny, and no --half other than 256");
    if (s.resume && s.checkpoint.empty())
        return fail("--resume needs --checkpoint");
    if ((s.maxEvalGap > 0) != !s.gapNetwork.empty())
        return fail("--max-gap and --gap-network go together");
    return Training::run_training(s);
}

// Arguments are read as name and value pairs starting after the command word. Both paths are
// required, and export_checkpoint supplies the exit status.
int export_command(int argc, char** argv) {
    std::string checkpoint, output;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--checkpoint")
            checkpoint = argv[i + 1];
        else if (name == "--output")
            output = argv[i + 1];
        else
            return fail("unknown option " + name);
    }
    if (checkpoint.empty() || output.empty())
        return fail("export needs --checkpoint and --output");
    return Training::export_checkpoint(checkpoint, output);
}

// The engine's own loader decides; the values of any --fen positions come
// from the engine's integer forward pass (side to move's view, internal
// units, before the evaluation's material scaling).
int check_command(int argc, char** argv) {
    std::string network;
    std::vector<std::string> fens;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--network")
            network = argv[i + 1];
        else if (name == "--fen")
            fens.push_back(argv[i + 1]);
        else
            return fail("unknown option " + name);
    }
    // The program name, the command and complete pairs make argc even. "trainer check --network f"
    // gives 4, and a trailing --fen without its position gives 5, which the loop would otherwise
    // pass over silently.
    if (network.empty() || argc % 2 != 0)
        return fail("check needs --network FILE [--fen FEN ...]");
    // A file that can't be opened and one the loader refuses get the same message. The load must
    // succeed before LoadedNetwork is used below.
    std::ifstream in(network, std::ios::binary);
    if (!in || !Eval::NNUE::load_network(in)) {
        std::cerr << "trainer: " << network << " is not a network the engine loads\n";
        return 1;
    }
    std::cout << network << ": the engine loads this network\n";
    for (const std::string& fen : fens) {
        Training::FenBoard board;
        Training::TrainingRecord record;
        Training::RecordBoard unpacked;
        // The position is packed into a training record and unpacked again, so the network gets
        // the same RecordBoard form that units_command takes from a data file. A position that
        // can't make this round trip ends the command, after the values of earlier positions have
        // been printed.
        if (!Training::parse_fen_board(fen, board) || !Training::pack_board(board.mailbox, board.sideToMove, record)
            || !Training::unpack_board(record, unpacked)) {
            std::cerr << "trainer: cannot evaluate " << fen << "\n";
            return 1;
        }
        std::cout << Training::engine_network_value(Eval::NNUE::LoadedNetwork, unpacked) << "  " << fen << "\n";
    }
    return 0;
}

// The --network FILE --data FILE [--limit N] of units and activity: the
// network loaded as the engine's, the records read. 0 on success, else the
// exit status.
int load_network_and_records(int argc, char** argv, std::vector<Training::TrainingRecord>& records, uint64_t& limit) {
    std::string network, data;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--network")
            network = argv[i + 1];
        else if (name == "--data")
            data = argv[i + 1];
        else if (name == "--limit") {
            if (!parse_number(argv[i + 1], limit) || limit == 0)
                return fail("bad value for --limit");
        } else
            return fail("unknown option " + name);
    }
    if (network.empty() || data.empty() || argc % 2 != 0)
        return fail(std::string(argv[1]) + " needs --network FILE --data FILE");
    std::ifstream in(network, std::ios::binary);
    if (!in || !Eval::NNUE::load_network(in)) {
        std::cerr << "trainer: " << network << " is not a network the engine loads\n";
        return 1;
    }
    std::string error;
    if (!Training::read_records(data, records, error, limit)) {
        std::cerr << "trainer: " << error << "\n";
        return 1;
    }
    return 0;
}

// How the evaluation the search sees through the network (its output
// scaled with the material, plus the tempo, damped by the fifty-move count)
// compares with the search scores it was trained on, in centipawns: the
// mean difference, its spread and the least-squares line score = a x eval + b,
// also for the openings alone (30 or more pieces), where the start position's
// value comes from.
// A slope far from 1 or an offset far from 0 is a units fault, not weak data.
int units_command(int argc, char** argv) {
    std::vector<Training::TrainingRecord> records;
    uint64_t limit = 1000000;
    if (const int status = load_network_and_records(argc, argv, records, limit); status != 0)
        return status;
    // All records, then those the network decides most often: scores within four pawns.
    struct Band {
        const char* name;
        double bound;
        int minPieces = 0;
        double n = 0, sumEval = 0, sumScore = 0, sumEval2 = 0, sumCross = 0, sumDiff2 = 0;
    } bands[] = {{"all", 1e9}, {"|score| <= 400 cp", 400}, {"|score| <= 400 cp, 30 or more pieces", 400, 30}};
    const Training::LossSettings loss;
    for (std::size_t i = 0, used = 0; i < records.size() && used < limit; ++i) {
        Training::RecordBoard board;
        Training::Sample sample;
        if (!Training::unpack_board(records[i], board) || !Training::make_sample(records[i], loss, sample))
            continue;
        ++used;
        const double eval = Training::engine_evaluation_cp(Eval::NNUE::LoadedNetwork, board, sample);
        const double score = records[i].score / Training::Centipawn;
        for (Band& b : bands)
            if (std::abs(score) <= b.bound && board.pieceCount >= b.minPieces) {
                b.n += 1, b.sumEval += eval, b.sumScore += score, b.sumEval2 += eval * eval;
                b.sumCross += eval * score, b.sumDiff2 += (eval - score) * (eval - score);
            }
    }
    for (const Band& b : bands) {
        if (b.n < 2)
            continue;
        const double meanEval = b.sumEval / b.n, meanScore = b.sumScore / b.n;
        const double varEval = b.sumEval2 / b.n - meanEval * meanEval;
        const double cov = b.sumCross / b.n - meanEval * meanScore;
        const double meanDiff = meanEval - meanScore, slope = varEval > 0 ? cov / varEval : 0;
        std::cout << std::fixed << std::setprecision(2) << b.name << ", " << uint64_t(b.n) << " records: mean eval "
                  << meanEval << " cp, mean score " << meanScore << " cp, eval - score " << meanDiff << " cp (spread "
                  << std::sqrt(std::max(0.0, b.sumDiff2 / b.n - meanDiff * meanDiff))
                  << " cp), score = " << std::setprecision(3) << slope << " x eval " << std::showpos
                  << std::setprecision(2) << meanScore - slope * meanEval << std::noshowpos << " cp\n";
    }
    return 0;
}

int activity_command(int argc, char** argv) {
    std::vector<Training::TrainingRecord> records;
    uint64_t limit = 100000;
    if (const int status = load_network_and_records(argc, argv, records, limit); status != 0)
        return status;
    const Training::TransformActivity a = Training::measure_activity(Eval::NNUE::LoadedNetwork, records, limit);
    std::cout << std::fixed << std::setprecision(1) << a.positions << " positions: " << 100 * a.nonZeroValues
              << " % of the transformed values and " << 100 * a.nonZeroGroups
              << " % of the groups of four are non-zero (" << 100 * a.nonZeroGroupsReordered
              << " % with the values ordered by how often each is non-zero)\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "train")
        return train_command(argc, argv);
    if (command == "export")
        return export_command(argc, argv);
    if (command == "check")
        return check_command(argc, argv);
    if (command == "units")
        return units_command(argc, argv);
    if (command == "activity")
        return activity_command(argc, argv);
    return fail(command.empty() ? "no command" : "unknown command " + command);
}
