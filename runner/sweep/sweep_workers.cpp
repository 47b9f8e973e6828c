#include "sweep/sweep_workers.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "common/child_process.hpp"
#include "common/command_errors.hpp"
#include "common/command_text.hpp"
#include "common/controller_start.hpp"
#include "common/directory_lock.hpp"
#include "common/installed_files.hpp"
#include "common/output_files.hpp"
#include "common/run_files.hpp"
#include "common/terminal.hpp"
#include "common/text.hpp"
#include "common/usable_cores.hpp"
#include "lockstep.hpp"
#include "measures/measures.hpp"
#include "run/run.hpp"
#include "run/run_report.hpp"
#include "run/run_robots.hpp"
#include "sweep/mapped_text.hpp"
#include "sweep/row_store.hpp"
#include "sweep/sweep_columns.hpp"
#include "sweep/sweep_journal.hpp"
#include "sweep/sweep_page.hpp"
#include "sweep/sweep_rows.hpp"
#include "sweep/sweep_scratch.hpp"
#include "sweep/sweep_signals.hpp"
#include "sweep/sweep_tracks.hpp"
#include "world_host.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One worker's scratch directory, reused run after run.
struct Scratch {
    fs::path directory;
    std::uint64_t budget;  // the bytes a run may leave in it
    void clear() const {
        for (const auto& entry : fs::directory_iterator(directory)) {
            fs::remove_all(entry.path());
        }
    }
};

struct Outcome {
    std::string row;
    std::string failure;    // empty: the run ended well
    std::string trackRows;  // its rows of tracks.csv; empty: no track
};

// How a run's controller ended, as its row says it; `failure` why, where it did not end well.
std::string status_of(const Finished& finished, bool outgrown, const Scratch& scratch,
                      std::string& failure) {
    if (outgrown) {
        failure = "left more than its share of the scratch area in '" + scratch.directory.string() +
                  "', " + std::to_string(scratch.budget) +
                  " bytes (PUCKSIM_SCRATCH_BUDGET sets it)";
        return "scratch";
    }
    if (finished.signal != 0) {
        return "signal " + std::to_string(finished.signal);
    }
    if (finished.exitStatus != 0) {
        return "exit " + std::to_string(finished.exitStatus);
    }
    return "ok";
}

// One robot's row, measured from its files in `directory`; its kept track into
// `trackRows` where it keeps one.
std::string measured_row(const SweepPlan& plan, const PlannedRun& run, std::size_t member,
                         const Experiment& e, const fs::path& directory, const Finished& finished,
                         std::string status, std::string& failure, std::string* trackRows) {
    std::vector<std::optional<double>> values;
    std::string kept;
    if (status == "ok" || finished.exitStatus == 1) {
        try {
            const auto& w = run.world->description;
            const RunFiles files = read_run_files(e, directory, files_measured(e));
            values =
                measure_sweep_run(plan.measures(), e, w, files, compare_with_truth(e, w, files));
            if (trackRows != nullptr) {
                kept = kept_rows(run.index, files.track, kept_points(plan.size()));
            }
        } catch (const RunnerError& error) {
            status = "unmeasured";
            failure = error.what();
        }
    }
    if (status != "ok" && failure.empty()) {
        const std::string said = finished.err.substr(0, finished.err.find('\n', 0));
        failure = "ended with " + status + (said.empty() ? "" : ": " + said);
    }
    if (trackRows != nullptr) {
        *trackRows = kept;
    }
    return csv_row(plan, run, member, status, values, kept);
}

// The run in its scratch directory, measured, and its track thinned.
Outcome run_one(const SweepPlan& plan, const PlannedRun& run, const Scratch& scratch,
                const std::vector<std::string>& program, const fs::path& world,
                const std::atomic<bool>& stopping) {
    scratch.clear();
    // The run's world is a copy in the scratch area: what it names by a relative path is
    // found beside the world it was made from.
    Child child = controller_child(
        {.experiment = run.world->experiment,
         .argv = program,
         .directory = scratch.directory,
         .world = world,
         .devices = false,
         .seed = std::to_string(run.seed),
         .duration = number_text(plan.duration()),
         .start = run.world->drawn ? std::optional(start_text(run.start)) : std::nullopt,
         .worldSource = fs::absolute(run.world->path).string(),
         .robot = run.world->robot,
         .realtime = false,
         .strict = false});
    bool interrupted = false;
    bool outgrown = false;
    const Finished finished = run_child(child, [&](const Progress& p) {
        if (stopping && !interrupted) {
            p.interrupt();  // its row will not be kept
            interrupted = true;
        }
        // Looked at five times a second: a run goes past its share by what it writes in
        // that time at most.
        if (!outgrown && bytes_under(scratch.directory) > scratch.budget) {
            ::kill(p.pid, SIGKILL);
            outgrown = true;
        }
    });
    // One that ended before it was looked at is held to its share all the same.
    outgrown = outgrown || bytes_under(scratch.directory) > scratch.budget;
    Outcome outcome;
    const std::string status = status_of(finished, outgrown, scratch, outcome.failure);
    outcome.row = measured_row(plan, run, 0, *run.world->experiment, scratch.directory, finished,
                               status, outcome.failure, &outcome.trackRows);
    return outcome;
}

// A run of robots together: the world host here, a controller per robot in a directory of
// its own under the scratch directory, each measured as its kind measures; a row per
// robot, in the world's order, the track kept of the robot swept.
Outcome run_together(const SweepPlan& plan, const PlannedRun& run, const Scratch& scratch,
                     const fs::path& world, const std::atomic<bool>& stopping) {
    scratch.clear();
    const auto& crew = run.world->crew;
    const auto& description = run.world->description;
    std::vector<std::string> names;
    std::vector<fs::path> directories;
    for (std::size_t k = 0; k < crew.size(); ++k) {
        names.push_back(description.robots[crew[k].robot].name);
        directories.push_back(scratch.directory / std::to_string(k));
        fs::create_directories(directories.back());
    }
    const SharedName shmName;
    pucksim::lockstep::Mapping shared;
    try {
        shared = pucksim::lockstep::create_shared(shmName.get(), names, world.string());
    } catch (const std::runtime_error& error) {
        throw RunnerError(error.what());
    }
    pucksim::lockstep::HostOptions hostOptions;
    for (std::size_t k = 0; k < crew.size(); ++k) {
        const Start start = start_of(run, k);
        hostOptions.members.push_back(
            {.robot = crew[k].robot,
             .trackPath = (directories[k] / runFile::track).string(),
             .devicesPath = std::nullopt,
             .start = run.world->drawn && (swept(run, k) || !run.world->crewStarts.empty())
                          ? std::optional(std::array{start.a, start.b, start.heading})
                          : std::nullopt});
    }
    hostOptions.stopped = [&stopping] { return stopping.load(); };
    pucksim::Settings settings;
    settings.seed = run.seed;
    settings.worldPath = world.string();
    std::string hostFailure;
    std::atomic<bool> outgrown{false};
    std::vector<Finished> finished(crew.size());
    {
        std::jthread host([&] {
            try {
                pucksim::lockstep::run_world_host(*shared.get(), description, settings,
                                                  hostOptions);
            } catch (const std::exception& error) {
                hostFailure = error.what();
                shared->ended.store(1);
            }
        });
        std::vector<std::jthread> controllers;
        for (std::size_t k = 0; k < crew.size(); ++k) {
            controllers.emplace_back([&, k] {
                Child child =
                    controller_child({.experiment = crew[k].experiment,
                                      .argv = controller_argv(*crew[k].experiment),
                                      .directory = directories[k],
                                      .world = world,
                                      .devices = false,
                                      .seed = std::to_string(run.seed),
                                      .duration = number_text(plan.duration()),
                                      .start = std::nullopt,
                                      .worldSource = fs::absolute(run.world->path).string(),
                                      .robot = names[k],
                                      .realtime = false,
                                      .strict = false});
                child.environment["PUCKSIM_LOCKSTEP"] = shmName.get();
                bool interrupted = false;
                try {
                    finished[k] = run_child(child, [&](const Progress& p) {
                        if (stopping && !interrupted) {
                            p.interrupt();
                            interrupted = true;
                        }
                        if (bytes_under(scratch.directory) > scratch.budget) {
                            ::kill(p.pid, SIGKILL);
                            outgrown = true;
                        }
                    });
                } catch (const RunnerError& error) {
                    finished[k].exitStatus = 127;
                    finished[k].err = error.what();
                }
                // One that never joined keeps the world waiting no longer.
                int never = static_cast<int>(pucksim::lockstep::SlotState::free);
                shared->slots[k].state.compare_exchange_strong(
                    never, static_cast<int>(pucksim::lockstep::SlotState::left));
            });
        }
    }
    const bool over = outgrown || bytes_under(scratch.directory) > scratch.budget;
    Outcome outcome;
    for (std::size_t k = 0; k < crew.size(); ++k) {
        std::string failure;
        std::string status = status_of(finished[k], over, scratch, failure);
        if (!hostFailure.empty() && status == "ok") {
            status = "unmeasured";
            failure = "the world failed: " + hostFailure;
        }
        outcome.row += measured_row(plan, run, k, *crew[k].experiment, directories[k], finished[k],
                                    status, failure, swept(run, k) ? &outcome.trackRows : nullptr);
        if (!failure.empty() && outcome.failure.empty()) {
            outcome.failure = "robot '" + names[k] + "': " + failure;
        }
    }
    return outcome;
}

// The sweep's progress, shown on the runner's one status line.
class ProgressLine {
  public:
    explicit ProgressLine(std::size_t total, std::size_t already)
        : total_(total), already_(already), start_(Clock::now()) {}

    double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

    void show(std::size_t done) const {
        const double wall = seconds();
        const double rate = wall > 0 ? static_cast<double>(done - already_) / wall : 0.0;
        std::string left = "?";
        if (rate > 0) {
            left = fixed(static_cast<double>(total_ - done) / rate, 0) + " s";
        }
        statusLine.show("sweep: " + std::to_string(done) + "/" + std::to_string(total_) +
                        " runs, " + fixed(rate, 1) + " runs/s, " + left + " left");
    }

    void clear() const { statusLine.clear(); }

  private:
    std::size_t total_;
    std::size_t already_;
    Clock::time_point start_;
};

// An eventfd each worker writes as it ends, so that the last one ends the wait at once.
class WakeUp {
  public:
    WakeUp() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (fd_ < 0) {
            throw RunnerError(std::string("cannot start the sweep's workers: ") +
                              std::strerror(errno));
        }
    }
    ~WakeUp() { ::close(fd_); }
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;
    int fd() const { return fd_; }
    void wake() const {
        const std::uint64_t one = 1;
        (void)!::write(fd_, &one, sizeof one);
    }

  private:
    int fd_;
};

// What the workers of one sweep share: the runs to do, where they stand, and what is kept.
struct Workload {
    const SweepPlan& plan;
    const std::vector<std::size_t>& todo;
    const std::vector<std::vector<std::string>> programs;  // of each of the plan's controllers
    const ScratchRoot& root;
    Journal& journal;
    Journal& trackJournal;
    Rows& rows;
    const SweepSignals& signals;
    const WakeUp& ended;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stopping{false};
    std::mutex keeping{};  // a row is kept, or a stop noticed, under it
    Ran ran{};

    const std::vector<std::string>& program_of(const PlannedRun& run) const {
        const auto& all = plan.experiments();
        return programs[static_cast<std::size_t>(
            std::find(all.begin(), all.end(), run.world->experiment) - all.begin())];
    }

    // Both journals' batches taken at one moment, the tracks written first: no row is
    // written before its track.
    void write_out() {
        std::string tracks;
        std::string batch;
        {
            std::lock_guard hold(keeping);
            tracks = trackJournal.take();
            batch = journal.take();
        }
        trackJournal.write(tracks);
        journal.write(batch);
    }

    // Under `keeping`.
    void notice_stop() {
        if (ran.stopSignal == 0) {
            ran.stopSignal = signals.pending();
            stopping = stopping || ran.stopSignal != 0;
        }
    }

    void keep(const PlannedRun& run, Outcome& outcome) {
        // Its track first: a row kept has its track kept.
        if (!outcome.trackRows.empty()) {
            std::size_t rowsAt = 0;
            const std::string entry = track_entry(run.index, outcome.trackRows, rowsAt);
            const std::uint64_t at = trackJournal.add(entry);
            rows.tracks.put(run.index, rows.trackJournal, at + rowsAt, outcome.trackRows.size());
        }
        const std::uint64_t at = journal.add(outcome.row);
        rows.store.put(run.index, rows.journal, at, outcome.row.size());
        if (!outcome.failure.empty()) {
            rows.failures[run.index] = std::move(outcome.failure);
        }
        ++ran.kept;
    }

    // One worker: run after run in its own scratch directory until none is left or a stop.
    void work(std::size_t number) {
        struct SayEnded {
            const WakeUp& ended;
            ~SayEnded() { ended.wake(); }
        } sayEnded{ended};
        try {
            const Scratch scratch{root.path() / std::to_string(number), root.budget()};
            fs::create_directories(scratch.directory);
            for (std::size_t k = next++; k < todo.size() && !stopping; k = next++, ++done) {
                const PlannedRun run = plan.run(todo[k]);
                Outcome outcome =
                    run.world->crew.empty()
                        ? run_one(plan, run, scratch, program_of(run), root.world_of(plan, run),
                                  stopping)
                        : run_together(plan, run, scratch, root.world_of(plan, run), stopping);
                std::lock_guard hold(keeping);
                notice_stop();
                if (stopping) {
                    break;  // it may have been cut short by the stop
                }
                keep(run, outcome);
            }
        } catch (const std::exception& error) {
            std::lock_guard hold(keeping);
            ran.fatal = ran.fatal.empty() ? error.what() : ran.fatal;
            stopping = true;
        }
    }

    // The workers at work, the progress shown and the journal written out five times a
    // second, until all have run or a stop.
    void run_workers(std::size_t jobs, ProgressLine& progress, std::size_t already) {
        std::vector<std::jthread> workers;
        // Whatever ends this scope, the workers are told to stop before they are joined.
        struct StopFirst {
            std::atomic<bool>& stopping;
            ~StopFirst() { stopping = true; }
        } stopFirst{stopping};
        {
            // One that came before the first run starts none.
            std::lock_guard hold(keeping);
            notice_stop();
        }
        for (std::size_t i = 0; i < std::min(jobs, todo.size()) && !stopping; ++i) {
            workers.emplace_back([this, i] { work(i); });
        }
        while (done < todo.size() && !stopping) {
            progress.show(already + done);
            pollfd ready[2] = {{signals.fd(), POLLIN, 0}, {ended.fd(), POLLIN, 0}};
            poll(ready, 2, 200);
            {
                std::lock_guard hold(keeping);
                notice_stop();
            }
            write_out();
        }
    }
};

}  // namespace

Ran run_all(const SweepPlan& plan, const fs::path& base, const std::vector<std::size_t>& todo,
            std::size_t jobs, Journal& journal, Journal& trackJournal, Rows& rows,
            const SweepSignals& signals, std::size_t already) {
    std::vector<std::vector<std::string>> programs;
    for (const Experiment* experiment : plan.experiments()) {
        programs.push_back(controller_argv(*experiment));
    }
    // Shared by the runs at work at once: no more than there are to run.
    const ScratchRoot root(base, plan, std::min(jobs, todo.size()));
    const WakeUp ended;
    Workload load{plan,    todo, std::move(programs), root, journal, trackJournal, rows,
                  signals, ended};
    ProgressLine progress(already + todo.size(), already);
    load.run_workers(jobs, progress, already);
    load.write_out();
    progress.clear();
    load.ran.wall = progress.seconds();
    return load.ran;
}

}  // namespace runner
