/*
 * Counts the CPUs in the process's affinity mask, else asks hardware_concurrency, which may return
 * 0, hence the floor.
 */
#include "common/usable_cores.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace runner {

std::size_t usable_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace runner
