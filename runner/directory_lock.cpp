/*
 * Keeps other processes out of an output directory with an fcntl write lock on a file in it. The
 * constructor tries without waiting and, when refused, asks the kernel who holds the lock so that
 * its error can name that run. The lock belongs to the process, so it does not keep out a second
 * DirectoryLock in the same one. The destructor releases it by closing the descriptor, and the
 * file itself stays.
 */
#include "directory_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "child_process.hpp"

namespace runner {
namespace {

constexpr std::size_t longestCommandShown = 160;

flock whole_file(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;  // l_start 0, l_len 0: the whole file
}

// The holder's command line as a shell would show it, cut short if long.
std::string command_of(pid_t pid) {
    // The kernel parts the arguments with NUL bytes. If the process has ended the file does not
    // open and the result is empty, and the message then leaves the command out.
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

}  // namespace

DirectoryLock::DirectoryLock(const std::filesystem::path& directory) {
    const auto path = directory / lockFileName;
    // Opened for writing because a write lock demands it.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw RunnerError("cannot lock the output directory '" + directory.string() +
                          "': " + std::strerror(errno));
    }
    // The holder may let go between our attempt and our question: then try again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        flock lock = whole_file(F_WRLCK);
        if (fcntl(fd_, F_SETLK, &lock) == 0) {
            return;
        }
        // POSIX lets either code mean that another process holds the lock.
        if (errno != EACCES && errno != EAGAIN) {
            // Saved first, since close may change errno. The destructor does not run when a
            // constructor throws, so the descriptor is closed by hand.
            const int error = errno;
            ::close(fd_);
            throw RunnerError("cannot lock the output directory '" + directory.string() +
                              "': " + std::strerror(error));
        }
        flock holder = whole_file(F_WRLCK);
        // F_GETLK overwrites the request with the lock in its way, or sets F_UNLCK if there is
        // none by now.
        if (fcntl(fd_, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK) {
            ::close(fd_);
            const std::string command = command_of(holder.l_pid);
            throw RunnerError("the output directory '" + directory.string() +
                              "' is in use by another run (pid " + std::to_string(holder.l_pid) +
                              (command.empty() ? "" : ": " + command) +
                              "); wait for it to end or choose another --out");
        }
    }
    ::close(fd_);
    throw RunnerError("the output directory '" + directory.string() +
                      "' is in use by other runs, one after another; choose another --out");
}

DirectoryLock::~DirectoryLock() {
    ::close(fd_);
}

}  // namespace runner
