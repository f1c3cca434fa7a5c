#include "support/engine_process.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

#include "support/child_process_windows.h"

namespace {

void read_all(HANDLE pipe, std::string& bytes) {
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
        bytes.append(buffer, n);
}

// Codes of this form are exceptions (access violation, stack overflow ...)
// that ended the process, the counterpart of a signal.
bool is_exception_code(DWORD code) { return (code & 0xF0000000) == 0xC0000000; }

} // namespace

EngineRun run_engine(const EngineRequest& request) {
    ChildProcess child = start_child(request.binary, request.args, request.working_directory);
    if (!child.process)
        throw std::runtime_error("cannot start " + request.binary);

    // Blocking pipes, one thread each: a child that stops reading its input
    // must not keep its output from being drained, nor the other way round.
    std::string out, err;
    std::thread writer([&] {
        size_t written = 0;
        DWORD n = 0;
        while (written < request.input.size()
               && WriteFile(child.to_child, request.input.data() + written, DWORD(request.input.size() - written), &n,
                            nullptr))
            written += n;
        close_handle(child.to_child);
    });
    std::thread out_reader([&] { read_all(child.from_child, out); });
    std::thread err_reader([&] { read_all(child.errors, err); });

    EngineRun run;
    if (WaitForSingleObject(child.process, DWORD(request.timeout.count())) == WAIT_TIMEOUT) {
        run.timed_out = true;
        TerminateProcess(child.process, 1);
        WaitForSingleObject(child.process, INFINITE);
    }
    // The child's ends are closed with it: the readers see the end of the
    // pipes, and the writer's next write fails.
    writer.join();
    out_reader.join();
    err_reader.join();

    DWORD code = 0;
    GetExitCodeProcess(child.process, &code);
    if (!run.timed_out && is_exception_code(code))
        run.signal = int(code);
    else if (!run.timed_out)
        run.exit_code = int(code);

    close_handle(child.from_child);
    close_handle(child.errors);
    close_handle(child.process);
    run.out = text_from_pipe(out);
    run.err = text_from_pipe(err);
    return run;
}

TempDirectory::TempDirectory() {
    std::random_device entropy;
    std::mt19937_64 random(entropy());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = std::filesystem::temp_directory_path() / ("quillon-test-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(path, error)) {
            dir = path.generic_string(); // forward slashes: no escapes in transcripts
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDirectory::~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
