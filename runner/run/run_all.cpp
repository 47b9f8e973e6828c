/*
 * Runs the experiments side by side on worker threads, then prints one table in the experiments'
 * order, whichever ends first. Workers draw indices from a shared counter and leave a summary or a
 * failure text at that index, while a mutex-guarded status line shows progress. Printing starts
 * only after the workers have been joined, so the table reads the outcomes without a lock. The
 * result is an exit status: 1 if a run failed or reported a problem, else 0.
 */
#include "run/run_all.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "common/usable_cores.hpp"
#include "run/run_report.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// Each experiment's summary, or why it failed, in the experiments' order.
struct Outcomes {
    // An empty entry marks a failed run; the text at the same index in failures says why.
    std::vector<std::optional<Summary>> summaries;
    std::vector<std::string> failures;
};

// The status line of the runs at work: how many are done, and what each is doing.
class AllStatus {
  public:
    explicit AllStatus(std::span<const Experiment> all) : all_(all), current_(all.size()) {}

    // Called from several workers at once: the lock covers both the update and the drawing, so
    // lines come out whole, such as "2 of 5 done; c running, 3.2 s".
    void show(const std::string& controller, const std::string& what) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < all_.size(); ++i) {
            if (all_[i].controller == controller) {
                current_[i] = controller + " " + what;
            }
        }
        std::string line = std::to_string(done_) + " of " + std::to_string(all_.size()) + " done";
        for (const auto& c : current_) {
            if (!c.empty()) {
                line += "; " + c;
            }
        }
        statusLine.show(line);
    }

    void finished(std::size_t i) {
        std::lock_guard lock(mutex_);
        current_[i].clear();
        // Failed runs count as done too.
        ++done_;
    }

  private:
    std::span<const Experiment> all_;
    // Same indices as all_; an empty text means not at work, and is left out of the line.
    std::vector<std::string> current_;
    std::size_t done_ = 0;
    std::mutex mutex_;
};

Outcomes run_side_by_side(std::span<const Experiment> all, const RunOptions& options) {
    Outcomes o{std::vector<std::optional<Summary>>(all.size()),
               std::vector<std::string>(all.size())};
    AllStatus status(all);
    const Status says{[&](const std::string& c, const std::string& what) { status.show(c, what); },
                      pass_on_named};
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The atomic increment hands each index to one worker, so the slots written below need no
        // lock.
        for (std::size_t i; (i = next++) < all.size();) {
            RunOptions own = options;
            // Here --out names the parent: "x" gives x/<controller>, keeping the runs' files
            // apart.
            own.out = options.out.value_or(fs::path("runs")) / std::string(all[i].controller);
            try {
                o.summaries[i] = run_experiment(all[i], own, says);
            } catch (const std::exception& error) {
                // An exception leaving a thread's function would terminate the program, so it
                // becomes this row's text and the worker goes on.
                o.failures[i] = error.what();
            }
            status.finished(i);
        }
    };
    {
        // The block's end joins the workers, which use status, next and o by reference.
        std::vector<std::jthread> workers;
        for (std::size_t k = 0; k < std::min(usable_cores(), all.size()); ++k) {
            workers.emplace_back(work);
        }
    }
    statusLine.clear();
    return o;
}

// One experiment's lines of the table; whether it went well.
bool print_row(const Summary& s) {
    std::printf("%-20s %8zu %9.3f %8.3f %10.0f %8d %6lld  %s\n", s.controller.c_str(), s.steps,
                s.simulated, s.wall, real_time_factor(s), s.figures, s.seed.value_or(0),
                shown(s.directory).c_str());
    if (!s.stop.empty()) {
        std::printf("%-20s %s\n", "", s.stop.c_str());
    }
    std::printf("%-20s repeat: %s\n", "", s.repeat.c_str());
    if (!s.leftovers.empty()) {
        std::string names;
        for (const auto& file : s.leftovers) {
            names += " " + file.filename().string();
        }
        std::printf("%-20s left from an earlier run:%s\n", "", names.c_str());
    }
    for (const auto& problem : s.problems) {
        std::printf("%-20s %s\n", "", problem.c_str());
    }
    // Leftovers are only listed; problems make the exit status 1.
    return s.problems.empty();
}

}  // namespace

int run_all(const RunOptions& options) {
    const auto all = experiments();
    const Outcomes o = run_side_by_side(all, options);
    int status = 0;
    std::printf("%-20s %8s %9s %8s %10s %8s %6s  %s\n", "controller", "steps", "sim (s)",
                "wall (s)", "RT factor", "figures", "seed", "output");
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!o.summaries[i]) {
            std::printf("%-20s failed: %s\n", std::string(all[i].controller).c_str(),
                        o.failures[i].c_str());
            status = 1;
        } else if (!print_row(*o.summaries[i])) {
            status = 1;
        }
    }
    return status;
}

}  // namespace runner
