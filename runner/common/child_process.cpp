#include "common/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/child_keeper.hpp"

extern char** environ;

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto tickEvery = std::chrono::milliseconds(200);

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

// An open descriptor, closed when it goes.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

std::string cannot(const std::string& what) {
    return "cannot " + what + ": " + std::strerror(errno);
}

std::pair<Fd, Fd> make_pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw RunnerError(cannot("start a process"));
    }
    return {Fd(fds[0]), Fd(fds[1])};
}

// The descriptor the child's stream is sent to, and our end of it when captured.
struct Plumbing {
    Fd childEnd;
    Fd ourEnd;
};

Plumbing plumb(Stream stream, const std::filesystem::path& file) {
    Plumbing p;
    if (stream == Stream::file) {
        p.childEnd = Fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (p.childEnd.get() < 0) {
            throw RunnerError(cannot("write '" + file.string() + "'"));
        }
    } else if (stream == Stream::capture) {
        auto [read, write] = make_pipe();
        p.ourEnd = std::move(read);
        p.childEnd = std::move(write);
    }
    return p;
}

void exit_status(int status, Finished& finished) {
    if (WIFEXITED(status)) {
        finished.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        finished.signal = WTERMSIG(status);
    }
}

// The environment a child gets: ours without any PUCKSIM_*, then `own`.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& own) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        const auto name = entry.substr(0, entry.find('='));
        if (!name.starts_with("PUCKSIM_") && own.count(std::string(name)) == 0) {
            env.emplace_back(entry);
        }
    }
    for (const auto& [name, value] : own) {
        env.push_back(name + "=" + value);
    }
    return env;
}

}  // namespace

void Progress::interrupt() const {
    ::kill(pid, SIGINT);
}

namespace {

// A child that has started, and our ends of the pipes its output comes through.
struct Running {
    pid_t pid = -1;
    Clock::time_point start;
    Fd out;
    Fd err;
};

// The child started without a copy of this process's memory (posix_spawn: the kernel's
// vfork, which costs a fraction of what a fork of a large runner with many threads does),
// its streams where asked, in its directory, with its own signal mask: not the thread's
// that starts it (a sweep's workers hold the stop signals blocked).
pid_t spawn(const Child& child, int out, int err, char** argv, char** envp) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    }
    if (err >= 0) {
        posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    }
    if (!child.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, child.workingDirectory.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    if (child.holdStopSignals) {
        sigaddset(&mask, SIGINT);
        sigaddset(&mask, SIGTERM);
    }
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        throw RunnerError(cannot("start '" + child.argv[0] + "'"));
    }
    return pid;
}

Running start(const Child& child) {
    Plumbing out = plumb(child.out, child.outFile);
    Plumbing err = plumb(child.err, {});
    auto env = child_environment(child.environment);
    auto envp = pointers(env);
    auto args = child.argv;
    auto argv = pointers(args);
    Running running{-1, Clock::now(), std::move(out.ourEnd), std::move(err.ourEnd)};
    running.pid = spawn(child, out.childEnd.get(), err.childEnd.get(), argv.data(), envp.data());
    return running;
}

// Reads what the ready pipes of fds[0..1] hold into `into`; whether anything came. A pipe
// at its end is taken out of the poll.
bool read_ready(pollfd* fds, std::string* const* into) {
    char buffer[65536];
    bool output = false;
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            into[i]->append(buffer, static_cast<std::size_t>(n));
            output = true;
        } else if (n == 0 || errno != EINTR) {
            fds[i].fd = -1;
        }
    }
    return output;
}

// What is left in the pipes after the exit (a grandchild may still hold one: not waited
// for).
void drain(const pollfd* fds, std::string* const* into) {
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd >= 0) {
            fcntl(fds[i].fd, F_SETFL, O_NONBLOCK);
            for (ssize_t n; (n = read(fds[i].fd, buffer, sizeof buffer)) > 0;) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
}

// Reads the child's output as it comes until it has exited, telling `watch` as
// run_child says; the exit status, as waitpid gives it.
int read_until_exit(const Running& child, Finished& finished,
                    const std::function<void(const Progress&)>& watch) {
    // Readable once the child has exited; an old kernel without it gets -1.
#ifdef SYS_pidfd_open
    Fd exited(static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0)));
#else
    Fd exited(-1);
#endif
    keep_with_us(exited.get());
    std::string* into[2] = {&finished.out, &finished.err};
    pollfd fds[3] = {
        {child.out.get(), POLLIN, 0}, {child.err.get(), POLLIN, 0}, {exited.get(), POLLIN, 0}};
    const auto report = [&] {
        if (watch) {
            watch(Progress{child.pid, finished,
                           std::chrono::duration<double>(Clock::now() - child.start).count()});
        }
    };
    report();
    auto lastTick = child.start;
    int status = 0;
    for (bool done = false; !done;) {
        const bool reading = fds[0].fd >= 0 || fds[1].fd >= 0;
        // Without a pidfd, look for the exit every 2 ms, so the wall time stays exact.
        const int ready = poll(fds, 3, exited.get() >= 0 || reading ? 200 : 2);
        const bool output = ready > 0 && read_ready(fds, into);
        if (!reading || (fds[2].fd >= 0 && (fds[2].revents & POLLIN) != 0) || exited.get() < 0) {
            // Once the child has exited, what it wrote is all in the pipes.
            if (waitpid(child.pid, &status, reading && fds[2].fd >= 0 ? 0 : WNOHANG) == child.pid) {
                done = true;
                finished.wall = Clock::now() - child.start;
                fds[2].fd = -1;
            }
        }
        const auto now = Clock::now();
        if (output || ready < 0 || now - lastTick >= tickEvery) {
            lastTick = now;
            if (!done) {
                report();
            }
        }
    }
    drain(fds, into);
    return status;
}

}  // namespace

Finished run_child(const Child& child, const std::function<void(const Progress&)>& watch) {
    const Running running = start(child);
    Finished finished;
    exit_status(read_until_exit(running, finished, watch), finished);
    return finished;
}

}  // namespace runner
