// Loaded into the runner by bench/sweep (LD_PRELOAD) in an untimed sweep of its own: as
// the runner exits, writes "USER SYSTEM CHILDREN_USER CHILDREN_SYSTEM" (seconds) to the
// file PUCKSIM_BENCH_SELF_CPU names: its own CPU, every thread's and no child's, then its
// children's. The runner clears every PUCKSIM_* for its children, so they write nothing.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

struct AtExit {
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;
    AtExit() = default;
    ~AtExit() {
        const char* path = std::getenv("PUCKSIM_BENCH_SELF_CPU");
        rusage self{};
        rusage children{};
        if (path == nullptr || getrusage(RUSAGE_SELF, &self) != 0 ||
            getrusage(RUSAGE_CHILDREN, &children) != 0) {
            return;
        }
        if (std::FILE* out = std::fopen(path, "w")) {
            std::fprintf(out, "%.6f %.6f %.6f %.6f\n", seconds(self.ru_utime),
                         seconds(self.ru_stime), seconds(children.ru_utime),
                         seconds(children.ru_stime));
            std::fclose(out);
        }
    }
} atExit;

}  // namespace
