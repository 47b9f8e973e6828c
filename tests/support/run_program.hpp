// Runs a real program the way the simulator starts a controller: in a working
// directory of its own, with its own PUCKSIM_* settings and none inherited.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
    int exitStatus = -1;  // -1 when the program did not exit normally
    int signal = 0;       // the signal that ended it, if one did
    std::string out;
    std::string err;
};

struct ProgramRun {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path workingDirectory;
    std::map<std::string, std::string> environment;  // on top of ours, less every PUCKSIM_*
    // Send SIGINT after the program has printed this many bytes (0: never).
    std::size_t interruptAfterBytes = 0;
    // Called with the program's process id once it has started, before its output is
    // read (to feed it through a FIFO, say).
    std::function<void(int)> whileRunning = nullptr;
};

ProgramResult run_program(const ProgramRun& run);

// The built pucksim-runner with `arguments`, in `directory`.
ProgramResult runner(const std::vector<std::string>& arguments,
                     const std::filesystem::path& directory,
                     const std::map<std::string, std::string>& environment = {});

// A fresh, empty directory under the system's temporary directory, removed by its
// destructor.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Opens the FIFO at `path` for writing once the process `pid` has opened it for
// reading; -1 when the process ends first.
int open_fifo_for_writing(const std::filesystem::path& path, int pid);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);
std::vector<std::string> split_lines(const std::string& text);

// Where the build put the programs, and the source tree (for shipped files).
std::filesystem::path bin_dir();
std::filesystem::path source_dir();

}  // namespace testing_support
