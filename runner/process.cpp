/*
 * Runs a child process to its end and collects what it prints. The environment and argument arrays
 * are built first, then the process forks; the child redirects its streams and replaces itself,
 * while the parent reads the pipe until it closes and only then waits for the exit status. Reading
 * first keeps a child with much output from blocking on a full pipe.
 */
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace runner {
namespace {

// Inherited entries that `extra` also names are dropped first, so each such name appears once,
// with the new value.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (extra.count(entry.substr(0, entry.find('='))) == 0) {
            env.push_back(entry);
        }
    }
    for (const auto& [name, value] : extra) {
        env.push_back(name + "=" + value);
    }
    return env;
}

// The result points into the strings' own buffers, so `strings` must outlive it unchanged. execve
// needs the null at the end.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

}  // namespace

Finished run_child(const Child& child, const std::function<void(double)>& tick) {
    int fd = -1;
    if (!child.stdoutFile.empty()) {
        fd = ::open(child.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            throw RunnerError("cannot write '" + child.stdoutFile.string() +
                              "': " + std::strerror(errno));
        }
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw RunnerError(std::string("cannot start a process: ") + std::strerror(errno));
    }
    // Built before the fork, so the child allocates nothing between fork and execve.
    auto env = child_environment(child.environment);
    auto envp = pointers(env);
    auto args = child.argv;
    auto argv = pointers(args);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The copies dup2 makes stay open across execve, while the originals close there through
        // O_CLOEXEC.
        dup2(fd >= 0 ? fd : pipeFds[1], STDOUT_FILENO);
        if (child.captureStderr) {
            dup2(pipeFds[1], STDERR_FILENO);
        }
        // Comes before execve, so a relative argv[0] is looked up from the new directory. _exit
        // leaves the parent's buffered output and exit handlers alone.
        if (!child.workingDirectory.empty() && chdir(child.workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails; the parent turns 127 into a RunnerError.
        _exit(127);
    }
    ::close(pipeFds[1]);
    if (fd >= 0) {
        ::close(fd);
    }
    if (pid < 0) {
        ::close(pipeFds[0]);
        throw RunnerError(std::string("cannot start a process: ") + std::strerror(errno));
    }
    Finished finished;
    char buffer[65536];
    pollfd watch{pipeFds[0], POLLIN, 0};
    bool reading = true;
    auto lastTick = start;
    bool exited = false;
    int status = 0;
    while (!exited) {
        // Waits at most 200 ms, so a silent child still lets the loop reach the tick below.
        if (reading && poll(&watch, 1, 200) > 0) {
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0) {
                finished.output.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            // End of the pipe: no process holds its write end any more. When neither stream is
            // captured this comes as soon as execve closes the child's copies, and the loop goes
            // on by waiting alone.
            reading = false;
        }
        if (!reading) {
            // Nothing left to read: wait in short slices, so the wall time stays exact.
            exited = waitpid(pid, &status, WNOHANG) == pid;
            if (!exited) {
                poll(nullptr, 0, 2);
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (tick && !exited && now - lastTick >= std::chrono::milliseconds(200)) {
            lastTick = now;
            tick(std::chrono::duration<double>(now - start).count());
        }
    }
    ::close(pipeFds[0]);
    finished.wall = std::chrono::steady_clock::now() - start;
    // After a signal exitStatus keeps its -1.
    if (WIFEXITED(status)) {
        finished.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        finished.signal = WTERMSIG(status);
    }
    if (finished.exitStatus == 127) {
        throw RunnerError("cannot start '" + child.argv[0] + "'");
    }
    return finished;
}

}  // namespace runner
