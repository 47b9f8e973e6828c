// bench_spawn RESULT OUT ERR DIR PROGRAM [ARGS...]: runs PROGRAM in DIR with standard
// output into OUT and standard error into ERR, and writes "WALL_NS PEAK_KIB STATUS" to
// RESULT. A child's peak resident memory counts the memory of the process that forked it,
// so the benchmark driver, which holds whole traces, forks this small program instead.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: bench_spawn RESULT OUT ERR DIR PROGRAM [ARGS...]\n");
        return 2;
    }
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(argv[4]) != 0) {
            _exit(127);
        }
        dup2(out, 1);
        dup2(err, 2);
        close(out);
        close(err);
        execv(argv[5], argv + 5);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        return 2;
    }
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    const long long ns =
        (end.tv_sec - start.tv_sec) * 1'000'000'000LL + (end.tv_nsec - start.tv_nsec);
    std::FILE* result = std::fopen(argv[1], "w");
    if (result == nullptr) {
        return 2;
    }
    std::fprintf(result, "%lld %ld %d\n", ns, usage.ru_maxrss,
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return std::fclose(result) == 0 ? 0 : 2;
}
