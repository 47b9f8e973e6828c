/*
 * Starts a program as a child process, gathers its output and turns the way it ended into a plain
 * result. The progress callback gives a test two holds on the child while it lives: a hook called
 * once with its process id, and an interrupt sent once enough output has come. Such a hook can
 * call open_fifo_for_writing, which watches the process without reaping it, so its exit status can
 * still be collected. The other helpers make scratch directories and handle text files.
 */
#include "run_program.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "common/child_process.hpp"

namespace testing_support {

ProgramResult run_program(const ProgramRun& run) {
    runner::Child child;
    child.argv = {run.program.string()};
    child.argv.insert(child.argv.end(), run.arguments.begin(), run.arguments.end());
    child.workingDirectory = run.workingDirectory;
    child.environment = run.environment;
    child.err = runner::Stream::capture;
    bool started = false;
    bool interrupted = false;
    ProgramResult result;
    try {
        const auto finished = runner::run_child(child, [&](const runner::Progress& progress) {
            if (!started) {
                started = true;
                if (run.whileRunning) {
                    run.whileRunning(progress.pid);
                }
            }
            // Without the flag, later progress calls that still find the output past the limit
            // would interrupt again.
            if (!interrupted && run.interruptAfterBytes > 0 &&
                progress.sofar.out.size() >= run.interruptAfterBytes) {
                progress.interrupt();
                interrupted = true;
            }
        });
        result.exitStatus = finished.exitStatus;
        result.signal = finished.signal;
        result.out = finished.out;
        result.err = finished.err;
    } catch (const runner::RunnerError& error) {
        result.exitStatus = 127;  // as a shell says it
        result.err = error.what();
    }
    return result;
}

TempDir::TempDir() {
    std::random_device random;
    // create_directory returns false for a name already taken, so the directory kept is one made
    // here.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate =
            std::filesystem::temp_directory_path() / ("pucksim-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
    // With an error_code, a failed removal does not throw out of the destructor, which would end
    // the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

int open_fifo_for_writing(const std::filesystem::path& path, int pid) {
    while (true) {
        // Without a reader, a non-blocking open fails at once instead of waiting.
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            // Blocking again, so that a write larger than the pipe's free space waits for the
            // reader instead of coming up short.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        // Under WNOHANG, waitid also succeeds while the process still runs and leaves si_pid 0, so
        // only a matching pid means it has ended.
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid == pid) {
            return -1;
        }
        usleep(1000);
    }
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A final newline adds no empty line, but one in the middle is kept: "a\n\nb\n" gives "a", ""
    // and "b".
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::filesystem::path bin_dir() {
    return PUCKSIM_BIN_DIR;
}
std::filesystem::path source_dir() {
    return PUCKSIM_SOURCE_DIR;
}

ProgramResult runner(const std::vector<std::string>& arguments,
                     const std::filesystem::path& directory,
                     const std::map<std::string, std::string>& environment) {
    return run_program(ProgramRun{bin_dir() / "pucksim-runner", arguments, directory, environment});
}

}  // namespace testing_support
