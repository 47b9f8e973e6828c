/*
 * Takes a sweep from its plan to its finished files so that it can be resumed if it is cut short.
 * The output directory is locked, two journals (rows and tracks) are begun or gone on with, the
 * runs without a row are run, and the results are then written in run order and the journals
 * removed. The stores in Rows link these steps: they hold places in the journal files, from which
 * the final files are written row by row. Once the runs have begun, a stop or a failure is
 * reported with what was kept and the command that resumes it.
 */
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
#include <set>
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
#include "sweep/sweep_workers.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// The command that repeats one run of the plan with its page and charts.
std::string repeat_of(const std::string& program, const SweepPlan& plan, const PlannedRun& run) {
    // The seed is spelled out for every run; world, start and duration are added below where the
    // sweep gave or drew them, so the command leaves the rest to the defaults.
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
        // The world's values stand in the order of the request's varied columns, so one index
        // pairs them.
        again.sets.push_back(plan.request().vary[i].column() + "=" + run.world->values[i]);
    }
    return repeat_command(again);
}

// Deals the runs out in turn, with shards counted from 1: shard 2/3 of 8 runs starts at run 1 and
// takes 1, 4 and 7. Every run thus falls to exactly one shard, and take_rows() tests the same rule
// by the remainder.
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
    // One shard of one is the whole sweep and is resumed without --shard.
    if (shard.count > 1) {
        words.insert(words.end(),
                     {"--shard", std::to_string(shard.index) + "/" + std::to_string(shard.count)});
    }
    words.insert(words.end(), {"--out", out.string(), "--resume"});
    return shell_words(words);
}

// `total` is the number of runs in the shard, not in the plan, when the sweep is sharded.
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
        // A file that begins otherwise is left out of the store with tracksWhole unset, which
        // makes open_track_journal() start a new one in its place.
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
    // The rows lie back to back, so each offset is the sum of the lengths before it: with
    // rowsBegin 200 and rows of 80 and 90 bytes, they start at 200 and 280.
    std::uint64_t at = contents.rowsBegin;
    for (const auto& record : contents.rows) {
        const std::size_t run = checked_row(plan, record, "journal '" + path.string() + "'");
        // A repeated run must be refused here, because put() would quietly let the later row
        // replace the earlier one.
        if ((run % shard.count) != shard.index - 1 || rows.store.has(run)) {
            throw RunnerError("journal '" + path.string() + "', line " +
                              std::to_string(record.line) + ": run " + std::to_string(run) +
                              (rows.store.has(run) ? " a second time" : " is not of this shard") +
                              "; give --force to start the sweep again");
        }
        // A run without a kept track is passed as an empty text, and digest_problem() judges
        // whether that agrees with its row.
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
        // The plans are compared before --resume is looked at, so someone with other options
        // learns what differs instead of being told to resume.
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
        // The tracks come first: take_rows() checks every row's digest against them.
        index_track_journal(out, plan_text(now), rows);
        take_rows(plan, options.shard, contents, journal, rows);
        return Journal::go_on(journal, contents.whole);
    } else if (holds_results_of(out, now)) {
        // The results of this very plan are there and no journal is, so the sweep has finished. An
        // empty optional tells run_sweep() to end with status 0; without --resume the same sweep
        // is run afresh.
        if (options.resume) {
            return std::nullopt;
        }
    } else if (options.resume) {
        throw UsageError("--resume: " + where + " holds no stopped sweep (no " +
                         std::string(journalFile) + ")");
    }
    Journal started = Journal::start(journal, plan_text(now));
    // The new journal is opened for reading too, so that rows added to it during the sweep can be
    // read back by their offsets.
    rows.journal = rows.store.add_file(journal);
    return started;
}

// sweep.tracks beside the journal: on a resume the tracks it kept, each whole entry (as
// index_track_journal found them); else, or where it is of another plan, a new one.
Journal open_track_journal(const fs::path& out, const std::string& planText, Rows& rows) {
    const fs::path path = out / tracksJournalName;
    // Set by index_track_journal() on a resume whose track file begins with this plan;
    // open_journal() must therefore have run before.
    if (rows.tracksWhole) {
        return Journal::go_on(path, *rows.tracksWhole);
    }
    Journal started = Journal::start(path, planText);
    // As with the rows, the store needs its own descriptor on the new file to read the tracks
    // back.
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
    // ran.kept counts the runs of this time alone: with 100 runs of which 30 were run now, the
    // line adds "30 run now, 70 kept from before".
    if (ran.kept < runs) {
        std::printf(" (%zu run now, %zu kept from before)", ran.kept, runs - ran.kept);
    }
    // The rate counts the runs of this time too, and a wall time of zero gives 0.0 instead of a
    // division by zero.
    std::printf("\nwall time        %s s on %zu %s: %s runs/s\n", fixed(ran.wall, 2).c_str(), jobs,
                jobs == 1 ? "job" : "jobs",
                fixed(ran.wall > 0 ? static_cast<double>(ran.kept) / ran.wall : 0.0, 1).c_str());
}

}  // namespace

// Removing a name that is not there is no error, so a partly filled directory is cleared as well.
// The first real failure throws and leaves the names after it in place.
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

// Tells finished results of this plan (true) from a directory without any (false). Results of
// another plan, or a table or page with no plan to compare, throw instead, so that they are
// replaced only when --force is given.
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
        // A path that ends in a slash has an empty last part, so its parent is taken:
        // "mine/robot/" becomes "mine/robot" and gives "robot". Together with "pid.cpp" that makes
        // sweeps/robot+pid.
        if (!given.has_filename()) {
            given = given.parent_path();
        }
        name += (name.empty() ? "" : "+") + given.stem().string();
    }
    return fs::path("sweeps") / name;
}

// Leaves out the shard and the output directory and names the program in a fixed way, so the text
// depends on the plan alone, unlike that of resume_command().
std::string sweep_command(const SweepPlan& plan) {
    std::vector<std::string> words{"./pucksim", "sweep"};
    const auto args = plan.arguments();
    words.insert(words.end(), args.begin(), args.end());
    return shell_words(words);
}

// Hands write_whole() functions that produce the larger files piece by piece, so the rows are
// never all in memory. Without `signals` the writing is not cut short here. Both stores must stay
// alive until write_whole() has returned, as the functions refer to them.
void write_results(const fs::path& out, const SweepPlan& plan, const PlanFile& planFile,
                   const RowStore& rows, const RowStore& tracks, const SweepSignals* signals) {
    // Looked at every few thousand rows: a stop abandons the write within moments, at the
    // cost of a system call per 4096 rows.
    const auto heed = [signals](std::size_t i) {
        // Row 0 passes the test as well, so a signal already pending is heeded before the first
        // row is read; the next looks come at 4096 and 8192.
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
                // Runs without a row are passed over: the table of shard 2/3 of 8 runs holds runs
                // 1, 4 and 7 after its header.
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
    // A shard holds a part of the runs and gets no page, only its rows, tracks and plan.
    if (planFile.shard.count == 1) {
        const std::string program = user_program();
        // The page shows the rows without their digests.
        const SweepPageInput page{
            sweep_command(plan),
            shell_words({program}),
            without_digest(csv_header(plan)),
            [&rows, heed](std::size_t i) {
                // The page fetches its rows through this function, not through in_run_order(), so
                // a stop has to be looked for here as well.
                heed(i);
                return rows.has(i) ? without_digest(rows.row(i)) : std::string();
            },
            [&plan, program](std::size_t i) { return repeat_of(program, plan, plan.run(i)); },
            [&tracks](std::size_t i) { return tracks.has(i) ? tracks.row(i) : std::string(); }};
        // The page input is captured by value because it is local to this block, while the
        // function runs later, inside write_whole(). The function for the repeat commands copies
        // `program` for the same reason.
        files.push_back({out / pageName, {}, 0644, [&plan, page](const Put& put) {
                             put_sweep_page(plan, page, put);
                         }});
    }
    files.push_back({out / planName, plan_text(planFile)});
    write_whole(files);
}

// Clears away temporary files that an interrupted write left. It must run with the directory lock
// held, or it could take the files of a sweep still writing. Errors are passed over: a leftover
// that stays does not keep the sweep from starting.
void remove_stopped_writes(const fs::path& out) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(out, error)) {
        const std::string name = entry.path().filename().string();
        for (const char* made :
             {resultsName, planName, pageName, tracksName, journalFile, tracksJournalName}) {
            // As write_whole names them: "." NAME "." and six characters of mkstemp's.
            const std::string begin = "." + std::string(made) + ".";
            // The length is compared along with the beginning, so longer names are spared: for
            // results.csv the beginning has 13 characters and a match has 19 in all. Symbolic
            // links are left alone.
            if (name.size() == begin.size() + 6 && name.starts_with(begin) &&
                entry.is_regular_file(error) && !entry.is_symlink(error)) {
                fs::remove(entry.path(), error);
            }
        }
    }
}

// Flushes the files and then their directory, since flushing a file does not by itself make its
// name in the directory durable. With an empty list the directory alone is flushed, which is
// enough after files were removed. A path that is a symbolic link is refused.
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

// Counts the rows whose status is not "ok" and describes the first of them in run order. Runs
// without a row are not failures here, so a shard does not count the runs of the others.
Failures failures_of(const SweepPlan& plan, const RowStore& rows,
                     const std::map<std::size_t, std::string>& said) {
    Failures f;
    for (std::size_t run = 0; run < plan.size(); ++run) {
        if (!rows.has(run)) {
            continue;
        }
        std::size_t whole = 0;
        const auto records = csv_records(rows.row(run), 1, whole);
        // The increment stands last, so it counts failing rows alone, and the block is entered for
        // the first of them and no other.
        if (!records.empty() && row_status(plan, records.front()) != "ok" && f.count++ == 0) {
            // `said` need not know the run; the status in its row is then what is told.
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

// A robot that would run with `run --world` stands in a sweep: said once per world file
// and controller, as `run` says who stands.
void say_who_stands(const SweepPlan& plan) {
    std::set<std::pair<std::string, const Experiment*>> said;
    for (const PlannedWorld& world : plan.worlds()) {
        // Several planned worlds can share one file and experiment, differing in their varied
        // values; the set lets the first of them speak.
        if (!said.emplace(world.shown, world.experiment).second) {
            continue;
        }
        const pucksim::Robot& swept = swept_robot(world);
        for (const pucksim::Robot& robot : world.description.robots) {
            if (&robot != &swept && !robot.controller.empty() && robot.controller != "<none>") {
                std::fprintf(stderr,
                             "pucksim: %s: robot '%s' (controller \"%s\") stands where the "
                             "world puts it; the sweep runs robot '%s' alone\n",
                             world.shown.c_str(), robot.name.c_str(), robot.controller.c_str(),
                             swept.name.c_str());
            }
        }
    }
}

}  // namespace

// Returns 0, or 1 when a run did not end well; a stop, a usage error or a failure leaves by an
// exception. The order of the steps is what makes a resume possible: the journals are flushed
// before anything is reported, and are removed only after the results are in place.
int run_sweep(const SweepOptions& options) {
    const SweepPlan plan(options.request);
    say_who_stands(plan);
    const fs::path out = options.out.value_or(default_out(options.request.controllers));
    const PlanFile planFile = plan_file_of(plan, options.shard);
    const auto shardRuns = shard_runs(plan, options.shard);
    // Zero jobs stands for as many as there are usable cores.
    const std::size_t jobs = options.jobs == 0 ? usable_cores() : options.jobs;
    const fs::path base = scratch_base();
    // Watched from before the first file is made to the last: a stop at any moment is
    // seen, and says what it left.
    const SweepSignals signals;
    SweepSignals::stop_here_for_tests("first-file");
    // This look comes before the directory is made, so the message that nothing was written holds.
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
    // Held until the function returns. What follows removes, reads and writes files in the
    // directory, and a second sweep there would disturb it.
    const DirectoryLock lock(out);
    remove_stopped_writes(out);
    Rows rows(plan.size());
    std::optional<Journal> journal = open_journal(out, plan, planFile, options, rows);
    if (!journal) {
        std::printf("nothing to resume: the sweep in %s has finished\n", out.c_str());
        say_where(out, options.shard.count == 1);
        return 0;
    }
    // Opened after the row journal, because open_journal() is what finds out how much of an
    // earlier track journal can be kept.
    Journal trackJournal = open_track_journal(out, plan_text(planFile), rows);
    SweepSignals::stop_here_for_tests("journal-made");
    const std::vector<std::size_t> todo = still_to_run(shardRuns, rows);
    // The runs a resume need not repeat: with 90 in the shard and 60 still to do, 30. It is added
    // to ran.kept below to say how many are finished in all.
    const std::size_t already = shardRuns.size() - todo.size();
    Ran ran = run_all(plan, base, todo, jobs, *journal, trackJournal, rows, signals, already);
    // What a stop leaves is there for a resume even if the machine goes down.
    sync_to_disk(out, {out / tracksJournalName, out / journalFile});
    const std::string kept = kept_text(already + ran.kept, shardRuns.size(), out);
    // A fatal error is told before a stop, should both have come. Either way the journals stay,
    // and the resume command goes on from them.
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
    // The journals are still there while the results are written. A resume after a stop or a
    // failure at this point finds every run kept, runs none again and goes straight to the
    // writing.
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
    // The row journal goes first, since it is the one open_journal() looks for: should the program
    // end between the two removals, the sweep already counts as finished and the track journal
    // left over is not read.
    fs::remove(out / journalFile);
    fs::remove(out / tracksJournalName);
    // Flushes the directory once more, so that the removal of the journals reaches the disk too.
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
        // The status is still 128 plus the signal, though nothing was lost, so a calling script
        // sees that it was stopped.
        throw Stopped(signal_name(signal) +
                          " came as the results were put in place: they are "
                          "whole, and the sweep has finished",
                      128 + signal);
    }
    return failures.count > 0 ? 1 : 0;
}

}  // namespace runner
