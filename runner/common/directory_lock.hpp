// One run at a time in an output directory: two would interleave their logs and traces.
#pragma once

#include <filesystem>

namespace runner {

// Holds `directory` for this process until destroyed. An flock on the directory itself,
// so that no file is made in it and the kernel drops the lock with its holder, however
// that ends; the kernel's list of locks names the holder's pid.
class DirectoryLock {
  public:
    // Throws RunnerError naming the run that holds `directory` (its pid and command), or
    // why the directory cannot be locked.
    explicit DirectoryLock(const std::filesystem::path& directory);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace runner
