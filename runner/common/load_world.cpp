#include "common/load_world.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/command_errors.hpp"
#include "common/runner_error.hpp"
#include "common/text.hpp"
#include "pucksim/input_error.hpp"

namespace runner {
namespace {

[[noreturn]] void unreadable(const std::string& path, const std::string& why) {
    throw RunnerError("world file '" + path + "': " + why);
}

std::string limit_text() {
    return "the limit of " + std::to_string(pucksim::largestWorldFile) + " bytes (" +
           std::to_string(pucksim::largestWorldFile >> 20) + " MiB) for a world file";
}

// The stop signals held blocked while a world is read, so that one that comes while the
// read waits (a FIFO's writer may never come) is seen at once, not lost to a handler that
// has no way to end the wait, nor to a default action that ends the runner without a word.
class HeldStops {
  public:
    HeldStops() {
        sigemptyset(&set_);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction now {};
            // One ignored stays ignored: under nohup a hang-up stops nothing.
            if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
                sigaddset(&set_, signal);
            }
        }
        pthread_sigmask(SIG_BLOCK, &set_, &before_);
        fd_ = signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~HeldStops() {
        // One that came stays blocked: the command says how it stopped and exits with its
        // status, which the signal's default action would take from it.
        if (pending() == 0) {
            pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    HeldStops(const HeldStops&) = delete;
    HeldStops& operator=(const HeldStops&) = delete;

    int fd() const { return fd_; }
    int pending() const {
        sigset_t now;
        sigpending(&now);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            if (sigismember(&set_, signal) == 1 && sigismember(&now, signal) == 1) {
                return signal;
            }
        }
        return 0;
    }

  private:
    sigset_t set_{};
    sigset_t before_{};
    int fd_ = -1;
};

[[noreturn]] void stopped(int signal, const std::string& path) {
    throw Stopped("stopped by " + signal_name(signal) + " while reading the world file '" + path +
                      "': nothing written",
                  128 + signal);
}

}  // namespace

std::string read_world_text(const std::filesystem::path& path) {
    const std::string name = path.string();
    // Held before the file is opened: a FIFO's writer may come, and a signal after it,
    // as soon as it is open.
    const HeldStops stops;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        unreadable(name, std::string("cannot be read: ") + std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            unreadable(name, "is a directory; expected a world file");
        }
        if (S_ISREG(status.st_mode) &&
            static_cast<unsigned long long>(status.st_size) > pucksim::largestWorldFile) {
            unreadable(name,
                       "is " + std::to_string(status.st_size) + " bytes, beyond " + limit_text());
        }
    }
    std::string text;
    char buffer[65536];
    while (true) {
        if (const int signal = stops.pending(); signal != 0) {
            stopped(signal, name);
        }
        pollfd ready[2] = {{fd, POLLIN, 0}, {stops.fd(), POLLIN, 0}};
        // Without a signal fd the pending signals are looked at five times a second.
        const int count = ::poll(ready, stops.fd() >= 0 ? 2 : 1, stops.fd() >= 0 ? -1 : 200);
        // Before its writer has come, a FIFO reads as ended: wait for data or a hang-up.
        if (count <= 0 || (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n < 0) {
            unreadable(name, std::string("cannot be read: ") + std::strerror(errno));
        }
        if (n == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > pucksim::largestWorldFile) {
            unreadable(name, "goes on beyond " + limit_text());
        }
    }
}

pucksim::WorldDescription load_world(const std::filesystem::path& path) {
    const std::string text = read_world_text(path);
    try {
        return pucksim::parse_world_file(text, path.string());
    } catch (const pucksim::InputError& error) {
        throw RunnerError(error.what());
    }
}

}  // namespace runner
