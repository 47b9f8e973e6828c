// A world file's bytes: read through one descriptor, so that a FIFO or a device is read as
// it comes, and no more than largestWorldFile of it is held.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "pucksim/input_error.hpp"
#include "pucksim/world.hpp"
#include "stop_signal.hpp"

namespace pucksim {
namespace {

[[noreturn]] void unreadable(const std::string& path, const std::string& why) {
    throw InputError("world file '" + path + "': " + why);
}

// A directory is refused, and so is a plain file beyond the limit before a byte of it is
// read.
void check_kind(int fd, const std::string& path, const std::string& limit) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        unreadable(path, "is a directory; expected a world file");
    }
    if (S_ISREG(status.st_mode) &&
        static_cast<unsigned long long>(status.st_size) > largestWorldFile) {
        unreadable(path, "is " + std::to_string(status.st_size) + " bytes, beyond " + limit);
    }
}

// The descriptor does not block: a FIFO's writer may take its time, or never come, and a
// stop signal must end the wait even when it comes just before a blocking call would have
// begun. So the wait is a poll that looks at the signal five times a second.
std::string read_all(int fd, const std::string& path, const std::string& limit) {
    std::string text;
    char buffer[65536];
    while (true) {
        stop_if_asked();
        pollfd ready{fd, POLLIN, 0};
        // Before its writer has come, a FIFO reads as ended: wait for data or a hang-up.
        if (::poll(&ready, 1, 200) <= 0 || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n < 0) {
            unreadable(path, std::string("cannot be read: ") + std::strerror(errno));
        }
        if (n == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > largestWorldFile) {
            unreadable(path, "goes on beyond " + limit);
        }
    }
}

std::string world_text(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        unreadable(path, std::string("cannot be read: ") + std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const std::string limit = "the limit of " + std::to_string(largestWorldFile) + " bytes (" +
                              std::to_string(largestWorldFile >> 20) + " MiB) for a world file";
    check_kind(fd, path, limit);
    return read_all(fd, path, limit);
}

}  // namespace

WorldDescription load_world_file(const std::string& path, std::string_view resourceFile) {
    return parse_world_file(world_text(path), path, resourceFile);
}

}  // namespace pucksim
