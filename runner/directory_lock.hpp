// One run at a time in an output directory: two would interleave their logs and traces.
#pragma once

#include <filesystem>

namespace runner {

// The lock's file in the directory; the runner lists it neither as made nor as left over.
inline constexpr const char* lockFileName = ".pucksim-lock";

// Holds `directory` for this process until destroyed. A record lock on a file in it, so
// the kernel drops it with the process, however that ends, and names the holder's pid.
class DirectoryLock {
  public:
    // Throws RunnerError naming the run that holds `directory` (its pid and command), or
    // why the lock file cannot be made.
    explicit DirectoryLock(const std::filesystem::path& directory);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace runner
