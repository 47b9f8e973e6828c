#include "sweep/sweep.hpp"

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
#include "common/terminal.hpp"
#include "common/text.hpp"
#include "common/usable_cores.hpp"
#include "measures/measures.hpp"
#include "run/run.hpp"
#include "run/run_report.hpp"
#include "sweep/mapped_text.hpp"
#include "sweep/row_store.hpp"
#include "sweep/sweep_columns.hpp"
#include "sweep/sweep_journal.hpp"
#include "sweep/sweep_page.hpp"
#include "sweep/sweep_rows.hpp"
#include "sweep/sweep_scratch.hpp"
#include "sweep/sweep_signals.hpp"
#include "sweep/sweep_tracks.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The command that repeats one run of the plan with its page and charts.
std::string repeat_of(const std::string& program, const SweepPlan& plan, const PlannedRun& run) {
    RunAgain again{.program = program,
                   .controller = controller_given(*run.world->experiment),
                   .world = std::nullopt,
                   .seed = std::to_string(run.seed),
                   .start = std::nullopt,
                   .duration = std::nullopt,
                   .sets = {}};
    if (!plan.request().worlds.empty()) {
        again.world = run.world->shown;
    }
    if (run.world->drawn) {
        again.start = start_text(run.start);
    }
    if (plan.request().duration) {
        again.duration = number_text(plan.duration());
    }
    for (std::size_t i = 0; i < plan.request().vary.size(); ++i) {
        again.sets.push_back(plan.request().vary[i].column() + "=" + run.world->values[i]);
    }
    return repeat_command(again);
}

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
    std::string status = "ok";
    if (outgrown) {
        status = "scratch";
        outcome.failure = "left more than its share of the scratch area in '" +
                          scratch.directory.string() + "', " + std::to_string(scratch.budget) +
                          " bytes (PUCKSIM_SCRATCH_BUDGET sets it)";
    } else if (finished.signal != 0) {
        status = "signal " + std::to_string(finished.signal);
    } else if (finished.exitStatus != 0) {
        status = "exit " + std::to_string(finished.exitStatus);
    }
    std::vector<std::optional<double>> values;
    if (status == "ok" || finished.exitStatus == 1) {
        try {
            const Experiment& e = *run.world->experiment;
            const auto& w = run.world->description;
            const RunFiles files = read_run_files(e, scratch.directory, files_measured(e));
            values =
                measure_sweep_run(plan.measures(), e, w, files, compare_with_truth(e, w, files));
            outcome.trackRows = kept_rows(run.index, files.track, kept_points(plan.size()));
        } catch (const RunnerError& error) {
            status = "unmeasured";
            outcome.failure = error.what();
        }
    }
    if (status != "ok" && outcome.failure.empty()) {
        const std::string said = finished.err.substr(0, finished.err.find('\n', 0));
        outcome.failure = "ended with " + status + (said.empty() ? "" : ": " + said);
    }
    outcome.row = csv_row(plan, run, status, values, outcome.trackRows);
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

// The rows of the shard's runs so far and their kept tracks, where they lie in the
// journals, and how those that did not end well ended.
struct Rows {
    explicit Rows(std::size_t runs) : store(runs), tracks(runs) {}
    RowStore store;
    std::size_t journal = 0;  // the journal's number in the store
    RowStore tracks;
    std::size_t trackJournal = 0;
    std::optional<std::size_t> tracksWhole;  // of sweep.tracks, where it is gone on with
    std::map<std::size_t, std::string> failures;
};

// What became of the runs started here.
struct Ran {
    std::size_t kept = 0;
    double wall = 0;
    int stopSignal = 0;
    std::string fatal;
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
                Outcome outcome = run_one(plan, run, scratch, program_of(run),
                                          root.world_of(plan, run), stopping);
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

// The runs of `todo` on `jobs` workers, each row kept in `rows` and the journal as its
// run ends, until all have run or a stop signal or a fatal error comes.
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

std::vector<std::size_t> shard_runs(const SweepPlan& plan, const Shard& shard) {
    std::vector<std::size_t> runs;
    for (std::size_t i = shard.index - 1; i < plan.size(); i += shard.count) {
        runs.push_back(i);
    }
    return runs;
}

// The command that goes on with a stopped sweep.
std::string resume_command(const SweepPlan& plan, const Shard& shard, const fs::path& out) {
    std::vector<std::string> words{user_program(), "sweep"};
    const auto args = plan.arguments();
    words.insert(words.end(), args.begin(), args.end());
    if (shard.count > 1) {
        words.insert(words.end(),
                     {"--shard", std::to_string(shard.index) + "/" + std::to_string(shard.count)});
    }
    words.insert(words.end(), {"--out", out.string(), "--resume"});
    return shell_words(words);
}

std::string kept_text(std::size_t kept, std::size_t total, const fs::path& out) {
    return std::to_string(kept) + " of " + std::to_string(total) + " run" +
           (total == 1 ? "" : "s") + " finished and kept in " + (out / journalFile).string();
}

// The whole entries of sweep.tracks beside the journal, where it is of this plan, put in
// `rows.tracks`.
void index_track_journal(const fs::path& out, const std::string& planText, Rows& rows) {
    const fs::path path = out / tracksJournalName;
    const std::string head = planText + "rows\n";
    if (fs::exists(path)) {
        // Unmapped before the journal is cut to its whole entries.
        const MappedText mapped(path);
        if (mapped.text().starts_with(head)) {
            rows.trackJournal = rows.tracks.add_file(path);
            rows.tracksWhole =
                index_track_entries(mapped.text(), head.size(), rows.tracks, rows.trackJournal);
        }
    }
}

// The rows a journal keeps, each checked against the plan as a shard's are, and against
// its kept track in sweep.tracks by its digest.
void take_rows(const SweepPlan& plan, const Shard& shard, const JournalContents& contents,
               const fs::path& path, Rows& rows) {
    rows.journal = rows.store.add_file(path);
    std::uint64_t at = contents.rowsBegin;
    for (const auto& record : contents.rows) {
        const std::size_t run = checked_row(plan, record, "journal '" + path.string() + "'");
        if ((run % shard.count) != shard.index - 1 || rows.store.has(run)) {
            throw RunnerError("journal '" + path.string() + "', line " +
                              std::to_string(record.line) + ": run " + std::to_string(run) +
                              (rows.store.has(run) ? " a second time" : " is not of this shard") +
                              "; give --force to start the sweep again");
        }
        const std::string problem =
            digest_problem(record, rows.tracks.has(run) ? rows.tracks.row(run) : std::string(),
                           "'" + (path.parent_path() / tracksJournalName).string() + "'");
        if (!problem.empty()) {
            throw RunnerError("journal '" + path.string() + "', line " +
                              std::to_string(record.line) + ": " + problem +
                              "; give --force to start the sweep again");
        }
        rows.store.put(run, rows.journal, at, record.text.size());
        at += record.text.size();
    }
}

// What the output directory holds decides how the sweep begins: a journal to go on with
// (--resume), or a new one, in place of another sweep's results only with --force. No
// journal: the sweep in it has finished, and there is nothing to resume.
std::optional<Journal> open_journal(const fs::path& out, const SweepPlan& plan, const PlanFile& now,
                                    const SweepOptions& options, Rows& rows) {
    const fs::path journal = out / journalFile;
    const std::string where = "'" + out.string() + "'";
    if (options.force) {
        remove_earlier(out);
    } else if (fs::exists(journal)) {
        const JournalContents contents = read_journal(journal);
        const std::string difference = plan_difference(contents.plan, now, true);
        if (!difference.empty()) {
            throw UsageError(where + " holds a stopped sweep that differs in " + difference +
                             (options.resume ? "; resume it with its own options, or give "
                                               "--force to start this one in its place"
                                             : "; give --force to replace it, or choose "
                                               "another --out"));
        }
        if (!options.resume) {
            throw UsageError(where + " holds this sweep stopped with " +
                             std::to_string(contents.rows.size()) +
                             " runs kept; give --resume to finish it, or --force to start again");
        }
        index_track_journal(out, plan_text(now), rows);
        take_rows(plan, options.shard, contents, journal, rows);
        return Journal::go_on(journal, contents.whole);
    } else if (holds_results_of(out, now)) {
        if (options.resume) {
            return std::nullopt;
        }
    } else if (options.resume) {
        throw UsageError("--resume: " + where + " holds no stopped sweep (no " +
                         std::string(journalFile) + ")");
    }
    Journal started = Journal::start(journal, plan_text(now));
    rows.journal = rows.store.add_file(journal);
    return started;
}

// sweep.tracks beside the journal: on a resume the tracks it kept, each whole entry (as
// index_track_journal found them); else, or where it is of another plan, a new one.
Journal open_track_journal(const fs::path& out, const std::string& planText, Rows& rows) {
    const fs::path path = out / tracksJournalName;
    if (rows.tracksWhole) {
        return Journal::go_on(path, *rows.tracksWhole);
    }
    Journal started = Journal::start(path, planText);
    rows.trackJournal = rows.tracks.add_file(path);
    return started;
}

void say_summary(const SweepPlan& plan, const Shard& shard, std::size_t runs, const Ran& ran,
                 std::size_t jobs) {
    std::printf("sweep            %s\n", sweep_command(plan).c_str());
    if (shard.count > 1) {
        std::printf("shard            %zu/%zu\n", shard.index, shard.count);
    }
    std::printf("runs             %zu of %s simulated seconds each", runs,
                number_text(plan.duration()).c_str());
    if (ran.kept < runs) {
        std::printf(" (%zu run now, %zu kept from before)", ran.kept, runs - ran.kept);
    }
    std::printf("\nwall time        %s s on %zu %s: %s runs/s\n", fixed(ran.wall, 2).c_str(), jobs,
                jobs == 1 ? "job" : "jobs",
                fixed(ran.wall > 0 ? static_cast<double>(ran.kept) / ran.wall : 0.0, 1).c_str());
}

}  // namespace

void remove_earlier(const fs::path& out) {
    for (const char* name :
         {resultsName, planName, pageName, tracksName, journalFile, tracksJournalName}) {
        std::error_code error;
        fs::remove(out / name, error);
        if (error) {
            throw RunnerError("cannot remove '" + (out / name).string() + "': " + error.message());
        }
    }
}

bool holds_results_of(const fs::path& out, const PlanFile& now) {
    const std::string where = "'" + out.string() + "'";
    if (fs::exists(out / planName)) {
        std::ifstream file(out / planName, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        const std::string difference =
            plan_difference(read_plan_text(text, (out / planName).string()), now, true);
        if (!difference.empty()) {
            throw UsageError(where + " holds the results of a sweep that differs in " + difference +
                             "; give --force to replace them, or choose another --out");
        }
        return true;
    }
    if (fs::exists(out / resultsName) || fs::exists(out / pageName)) {
        throw UsageError(where +
                         " holds a sweep's results without its sweep.plan; give --force "
                         "to replace them, or choose another --out");
    }
    return false;
}

fs::path default_out(const std::vector<std::string>& controllers) {
    std::string name;
    for (const auto& controller : controllers) {
        // A controller of one's own, given by its file or folder, by its name.
        fs::path given(controller);
        if (!given.has_filename()) {
            given = given.parent_path();
        }
        name += (name.empty() ? "" : "+") + given.stem().string();
    }
    return fs::path("sweeps") / name;
}

std::string sweep_command(const SweepPlan& plan) {
    std::vector<std::string> words{"./pucksim", "sweep"};
    const auto args = plan.arguments();
    words.insert(words.end(), args.begin(), args.end());
    return shell_words(words);
}

void write_results(const fs::path& out, const SweepPlan& plan, const PlanFile& planFile,
                   const RowStore& rows, const RowStore& tracks, const SweepSignals* signals) {
    // Looked at every few thousand rows: a stop abandons the write within moments, at the
    // cost of a system call per 4096 rows.
    const auto heed = [signals](std::size_t i) {
        if (signals != nullptr && i % 4096 == 0) {
            if (const int signal = signals->pending(); signal != 0) {
                throw Stopped("stopped by " + signal_name(signal), 128 + signal);
            }
        }
    };
    // A header, then each run's rows in run order.
    const auto in_run_order = [&plan, heed](std::string header, const RowStore& store) {
        return [&plan, heed, header = std::move(header), &store](const Put& put) {
            put(header);
            SweepSignals::stop_here_for_tests("final-write");
            for (std::size_t i = 0; i < plan.size(); ++i) {
                heed(i);
                if (store.has(i)) {
                    put(store.row(i));
                }
            }
        };
    };
    const auto csv = in_run_order(csv_header(plan), rows);
    const auto kept = in_run_order(tracks_header(), tracks);
    std::vector<OutputFile> files{{out / resultsName, {}, 0644, csv},
                                  {out / tracksName, {}, 0644, kept}};
    if (planFile.shard.count == 1) {
        const std::string program = user_program();
        // The page shows the rows without their digests.
        const SweepPageInput page{
            sweep_command(plan),
            shell_words({program}),
            without_digest(csv_header(plan)),
            [&rows, heed](std::size_t i) {
                heed(i);
                return rows.has(i) ? without_digest(rows.row(i)) : std::string();
            },
            [&plan, program](std::size_t i) { return repeat_of(program, plan, plan.run(i)); },
            [&tracks](std::size_t i) { return tracks.has(i) ? tracks.row(i) : std::string(); }};
        files.push_back({out / pageName, {}, 0644, [&plan, page](const Put& put) {
                             put_sweep_page(plan, page, put);
                         }});
    }
    files.push_back({out / planName, plan_text(planFile)});
    write_whole(files);
}

void remove_stopped_writes(const fs::path& out) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(out, error)) {
        const std::string name = entry.path().filename().string();
        for (const char* made :
             {resultsName, planName, pageName, tracksName, journalFile, tracksJournalName}) {
            // As write_whole names them: "." NAME "." and six characters of mkstemp's.
            const std::string begin = "." + std::string(made) + ".";
            if (name.size() == begin.size() + 6 && name.starts_with(begin) &&
                entry.is_regular_file(error) && !entry.is_symlink(error)) {
                fs::remove(entry.path(), error);
            }
        }
    }
}

void sync_to_disk(const fs::path& out, const std::vector<fs::path>& paths) {
    std::vector<fs::path> all = paths;
    all.push_back(out);
    for (const auto& path : all) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 || ::fsync(fd) != 0) {
            const int error = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            throw RunnerError("cannot flush '" + path.string() +
                              "' to the disk: " + std::strerror(error));
        }
        ::close(fd);
    }
}

Failures failures_of(const SweepPlan& plan, const RowStore& rows,
                     const std::map<std::size_t, std::string>& said) {
    Failures f;
    for (std::size_t run = 0; run < plan.size(); ++run) {
        if (!rows.has(run)) {
            continue;
        }
        std::size_t whole = 0;
        const auto records = csv_records(rows.row(run), 1, whole);
        if (!records.empty() && row_status(plan, records.front()) != "ok" && f.count++ == 0) {
            const auto how = said.find(run);
            f.first = "run " + std::to_string(run) + " " +
                      (how != said.end() ? how->second
                                         : "ended with " + row_status(plan, records.front()));
        }
    }
    return f;
}

std::string failures_line(std::size_t count, const std::string& first) {
    return std::to_string(count) + " run" + (count == 1 ? "" : "s") +
           " did not end well (see the status column); " + first;
}

void say_where(const fs::path& out, bool page) {
    std::printf("results          %s\n", (out / resultsName).c_str());
    if (page) {
        std::printf("page             %s\n", (out / pageName).c_str());
    }
}

namespace {

// The runs of the shard that no row kept from before stands for.
std::vector<std::size_t> still_to_run(const std::vector<std::size_t>& shardRuns, const Rows& rows) {
    std::vector<std::size_t> todo;
    for (const std::size_t run : shardRuns) {
        if (!rows.store.has(run)) {
            todo.push_back(run);
        }
    }
    return todo;
}

}  // namespace

int run_sweep(const SweepOptions& options) {
    const SweepPlan plan(options.request);
    const fs::path out = options.out.value_or(default_out(options.request.controllers));
    const PlanFile planFile = plan_file_of(plan, options.shard);
    const auto shardRuns = shard_runs(plan, options.shard);
    const std::size_t jobs = options.jobs == 0 ? usable_cores() : options.jobs;
    const fs::path base = scratch_base();
    // Watched from before the first file is made to the last: a stop at any moment is
    // seen, and says what it left.
    const SweepSignals signals;
    SweepSignals::stop_here_for_tests("first-file");
    if (const int signal = signals.pending(); signal != 0) {
        throw Stopped("stopped by " + signal_name(signal) +
                          " before the sweep began; nothing "
                          "was written",
                      128 + signal);
    }
    // Nothing to go on with where there is no directory: say so, and make none.
    if (options.resume && !fs::is_directory(out)) {
        throw UsageError("--resume: '" + out.string() +
                         "' is no directory; expected the --out of a stopped sweep");
    }
    fs::create_directories(out);
    const DirectoryLock lock(out);
    remove_stopped_writes(out);
    Rows rows(plan.size());
    std::optional<Journal> journal = open_journal(out, plan, planFile, options, rows);
    if (!journal) {
        std::printf("nothing to resume: the sweep in %s has finished\n", out.c_str());
        say_where(out, options.shard.count == 1);
        return 0;
    }
    Journal trackJournal = open_track_journal(out, plan_text(planFile), rows);
    SweepSignals::stop_here_for_tests("journal-made");
    const std::vector<std::size_t> todo = still_to_run(shardRuns, rows);
    const std::size_t already = shardRuns.size() - todo.size();
    Ran ran = run_all(plan, base, todo, jobs, *journal, trackJournal, rows, signals, already);
    // What a stop leaves is there for a resume even if the machine goes down.
    sync_to_disk(out, {out / tracksJournalName, out / journalFile});
    const std::string kept = kept_text(already + ran.kept, shardRuns.size(), out);
    if (!ran.fatal.empty()) {
        throw RunnerError(ran.fatal + "; " + kept +
                          "; resume with: " + resume_command(plan, options.shard, out));
    }
    if (ran.stopSignal != 0) {
        throw Stopped("stopped by " + signal_name(ran.stopSignal) + ": " + kept +
                          "; resume with: " + resume_command(plan, options.shard, out),
                      128 + ran.stopSignal);
    }
    const Failures failures = failures_of(plan, rows.store, rows.failures);
    try {
        write_results(out, plan, planFile, rows.store, rows.tracks, &signals);
    } catch (const Stopped& stop) {
        throw Stopped(std::string(stop.what()) + " as the results were written: abandoned them; " +
                          kept + "; resume with: " + resume_command(plan, options.shard, out),
                      stop.status());
    } catch (const RunnerError& error) {
        throw RunnerError(std::string(error.what()) + "; " + kept +
                          "; resume with: " + resume_command(plan, options.shard, out));
    }
    SweepSignals::stop_here_for_tests("results-in-place");
    fs::remove(out / journalFile);
    fs::remove(out / tracksJournalName);
    sync_to_disk(out, {});
    if (failures.count > 0) {
        say(failures_line(failures.count, failures.first));
    }
    // The jobs that ran: no more than there were runs.
    say_summary(plan, options.shard, shardRuns.size(), ran,
                std::max<std::size_t>(1, std::min(jobs, todo.size())));
    say_where(out, options.shard.count == 1);
    // Once all were in place, a stop had nothing left to cut short.
    if (const int signal = signals.pending(); signal != 0) {
        throw Stopped(signal_name(signal) +
                          " came as the results were put in place: they are "
                          "whole, and the sweep has finished",
                      128 + signal);
    }
    return failures.count > 0 ? 1 : 0;
}

}  // namespace runner
