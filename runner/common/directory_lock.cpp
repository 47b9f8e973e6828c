#include "common/directory_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "common/child_keeper.hpp"
#include "common/runner_error.hpp"

namespace runner {
namespace {

constexpr std::size_t longestCommandShown = 160;

// The process holding an flock on the file open as `fd`, from /proc/locks
// ("1: FLOCK  ADVISORY  WRITE 4242 00:2a:1234 0 EOF"); 0 when none is listed.
pid_t flock_holder(int fd) {
    struct stat file {};
    if (fstat(fd, &file) != 0) {
        return 0;
    }
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        char kind[16] = "";
        int pid = 0;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long inode = 0;
        // A waiter's line reads "1: -> FLOCK ...": its first word after the number fails.
        if (std::sscanf(line.c_str(), "%*d: %15s %*s %*s %d %x:%x:%lu", kind, &pid, &major, &minor,
                        &inode) == 5 &&
            std::strcmp(kind, "FLOCK") == 0 && major == major(file.st_dev) &&
            minor == minor(file.st_dev) && inode == file.st_ino) {
            return std::max(pid, 0);
        }
    }
    return 0;
}

// The holder's command line as a shell would show it, cut short if long.
std::string command_of(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string command;
    for (std::string argument; std::getline(file, argument, '\0');) {
        command += (command.empty() ? "" : " ") + argument;
    }
    if (command.size() > longestCommandShown) {
        command = command.substr(0, longestCommandShown) + "...";
    }
    return command;
}

std::string held_by(pid_t pid) {
    if (pid == 0) {
        return "";
    }
    const std::string command = command_of(pid);
    return " (pid " + std::to_string(pid) + (command.empty() ? "" : ": " + command) + ")";
}

}  // namespace

DirectoryLock::DirectoryLock(const std::filesystem::path& directory) {
    start_child_keeper();
    fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        throw RunnerError("cannot lock the output directory '" + directory.string() +
                          "': " + std::strerror(errno));
    }
    // The holder may let go between our attempt and our question: then try again.
    pid_t holder = 0;
    for (int attempt = 0; attempt < 10 && holder == 0; ++attempt) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            return;
        }
        if (errno != EWOULDBLOCK) {
            const int error = errno;
            ::close(fd_);
            throw RunnerError("cannot lock the output directory '" + directory.string() +
                              "': " + std::strerror(error));
        }
        holder = flock_holder(fd_);
    }
    ::close(fd_);
    throw RunnerError("the output directory '" + directory.string() + "' is in use by another run" +
                      held_by(holder) + "; wait for it to end or choose another --out");
}

DirectoryLock::~DirectoryLock() {
    ::close(fd_);
}

}  // namespace runner
