// `pucksim sweep merge`: the shards of one sweep joined into the whole sweep's results.
// Each shard must be of the same plan (options, directory, worlds, build), all of them
// there once, and every row of each the row of a run of its shard, as the sweep writes it.
#include <fstream>
#include <iterator>
#include <map>

#include "common/command_errors.hpp"
#include "common/directory_lock.hpp"
#include "common/output_files.hpp"
#include "run/run_report.hpp"
#include "sweep/mapped_text.hpp"
#include "sweep/sweep.hpp"
#include "sweep/sweep_journal.hpp"
#include "sweep/sweep_rows.hpp"
#include "sweep/sweep_signals.hpp"
#include "sweep/sweep_tracks.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// Opened in binary so that offsets into the text are offsets into the file, which read_rows hands
// on to the RowStore. A file that can't be opened throws the caller's own message; an empty one
// gives an empty string.
std::string read_text(const fs::path& path, const std::string& missing) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw RunnerError(missing);
    }
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Reads no more of the shard than its plan, so that merge can compare the plans before it opens
// the results and tracks.
PlanFile shard_plan(const std::string& dir) {
    if (!fs::is_directory(dir)) {
        throw RunnerError("no shard in '" + dir + "': no such directory");
    }
    const fs::path path = fs::path(dir) / planName;
    return read_plan_text(
        read_text(path, "no sweep plan '" + path.string() + "': not a sweep's output directory"),
        path.string());
}

// Every shard there once, each of the first one's sweep.
void check_shards(const std::vector<std::string>& dirs, const std::vector<PlanFile>& plans) {
    const std::size_t count = plans.front().shard.count;
    std::vector<std::string> seen(count);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const std::string difference = plan_difference(
            plans.front(), plans[i], false, "in '" + dirs.front() + "'", "in '" + dirs[i] + "'");
        // The count must agree before `seen` is indexed: shard 5/6 among shards of 3 would
        // otherwise write past its end.
        if (!difference.empty() || plans[i].shard.count != count) {
            throw RunnerError("'" + dirs[i] + "' holds a part of another sweep than '" +
                              dirs.front() + "': " +
                              (difference.empty() ? "it is split into other shards"
                                                  : "they differ in " + difference));
        }
        std::string& holder = seen[plans[i].shard.index - 1];
        if (!holder.empty()) {
            throw RunnerError("shard " + std::to_string(plans[i].shard.index) + "/" +
                              std::to_string(count) + " is in both '" + holder + "' and '" +
                              dirs[i] + "'");
        }
        holder = dirs[i];
    }
    // No shard is there twice by now, so an empty entry is one that was not given: 1/3 and 3/3
    // alone leave seen[1] empty, and shard 2/3 is reported.
    for (std::size_t i = 0; i < count; ++i) {
        if (seen[i].empty()) {
            throw RunnerError("shard " + std::to_string(i + 1) + "/" + std::to_string(count) +
                              " is missing");
        }
    }
}

// The worlds the plan is made of again are those its runs were made in.
void check_worlds(const SweepPlan& plan, const PlanFile& read) {
    for (std::size_t i = 0; i < plan.files().size() && i < read.worlds.size(); ++i) {
        const auto& file = plan.files()[i];
        if (file.digest != read.worlds[i].second) {
            throw RunnerError("world file '" + file.shown + "' has changed since the sweep ran (" +
                              read.worlds[i].second + " then, " + file.digest +
                              " now); its starts and runs may be others");
        }
    }
}

// Where each of a shard's rows lies, into `rows` by run, each checked.
void read_rows(const SweepPlan& plan, const std::string& dir, const Shard& shard,
               const std::string& header, RowStore& rows, const RowStore& tracks) {
    const fs::path path = fs::path(dir) / resultsName;
    const std::string where = "'" + path.string() + "'";
    const std::string text = read_text(path, "no results " + where + " beside its sweep.plan");
    if (!text.starts_with(header)) {
        throw RunnerError(where + ", line 1: expected the header " +
                          header.substr(0, header.size() - 1));
    }
    std::size_t whole = 0;
    auto records = csv_records(std::string_view(text).substr(header.size()), 2, whole);
    if (header.size() + whole != text.size()) {
        throw RunnerError(where + ", line " +
                          std::to_string(records.empty() ? 2 : records.back().line + 1) +
                          ": cut short; expected a whole row");
    }
    const std::size_t file = rows.add_file(path);
    // `at` walks the file by the size of each record, while `runAt` stays at the first row of the
    // current run. After a header of 50 bytes, a run of two rows of 40 and 42 bytes is stored as
    // offset 50, length 82.
    std::uint64_t at = header.size();
    RowOrder order;
    std::uint64_t runAt = at;
    for (auto& record : records) {
        const RowOf row = checked_row(plan, record, where);
        const std::size_t run = row.run;
        if (order.begins(row, record, where)) {
            // Runs are dealt out to the shards in turn: shard 2/3 holds runs 1, 4, 7 and so on,
            // those with run % 3 == 1.
            if (run % shard.count != shard.index - 1) {
                throw RunnerError(where + ", line " + std::to_string(record.line) + ": run " +
                                  std::to_string(run) + " is not of shard " +
                                  std::to_string(shard.index) + "/" + std::to_string(shard.count));
            }
            // A run enters `rows` at its last row, so one already there when its rows begin came
            // earlier in this file or in another shard's.
            if (rows.has(run)) {
                throw RunnerError(where + ", line " + std::to_string(record.line) + ": run " +
                                  std::to_string(run) + " a second time");
            }
            runAt = at;
        }
        // Needs this shard's tracks indexed already. A run that has none is checked against an
        // empty text.
        const std::string problem = digest_problem(
            record, track_of_row(plan, row, tracks.has(run) ? tracks.row(run) : std::string()),
            "'" + (fs::path(dir) / tracksName).string() + "'");
        if (!problem.empty()) {
            throw RunnerError(where + ", line " + std::to_string(record.line) + ": " + problem);
        }
        at += record.text.size();
        if (row.last) {
            rows.put(run, file, runAt, at - runAt);
        }
    }
    order.finish(where, records.empty() ? 2 : records.back().line + 1);
}

// The merged results' directory: the shards' own, or one that holds nothing of another sweep.
void make_room(const fs::path& out, const PlanFile& whole, bool force) {
    if (force) {
        remove_earlier(out);
        return;
    }
    // Without --force a journal is refused before the results are compared, so a stopped sweep is
    // turned away even when it is of this same plan.
    if (fs::exists(out / journalFile)) {
        throw UsageError("'" + out.string() +
                         "' holds a stopped sweep; give --force to replace it, or choose "
                         "another --out");
    }
    holds_results_of(out, whole);
}

// Where the rows of each run of a shard's tracks.csv lie, each row checked.
void read_tracks(const std::string& dir, std::size_t runs, RowStore& tracks) {
    const fs::path path = fs::path(dir) / tracksName;
    if (!fs::is_regular_file(path)) {
        throw RunnerError("no kept tracks '" + path.string() + "' beside its results");
    }
    // The mapping lasts for this call alone. `runs` is the size of the whole sweep, not of the
    // shard, as the rows carry the sweep's run numbers.
    const MappedText mapped(path);
    index_tracks(mapped.text(), 0, "'" + path.string() + "'", runs, tracks, tracks.add_file(path),
                 kept_points(runs));
}

}  // namespace

int merge(const std::vector<std::string>& dirs, const std::optional<fs::path>& outOption,
          bool force, const PlanReading& reading) {
    std::vector<PlanFile> plans;
    for (const auto& dir : dirs) {
        plans.push_back(shard_plan(dir));
    }
    check_shards(dirs, plans);
    const SweepPlan plan =
        plan_made_by(plans.front(), (fs::path(dirs.front()) / planName).string(), reading);
    check_worlds(plan, plans.front());
    const std::string header = csv_header(plan);
    // Both stores have a place for each run of the whole sweep, so the order in which the shards
    // are given does not matter to where a run lands.
    RowStore rows(plan.size());
    RowStore tracks(plan.size());
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        // Tracks before rows: read_rows checks the digest of each row against the tracks found
        // here.
        read_tracks(dirs[i], plan.size(), tracks);
        read_rows(plan, dirs[i], plans[i].shard, header, rows, tracks);
    }
    // check_shards shows that each shard is there, not that its results hold all of its runs; a
    // file that ends after a whole run passes read_rows and is caught here.
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (!rows.has(i)) {
            throw RunnerError("run " + std::to_string(i) + " is in no shard's results");
        }
    }
    const Failures failures = failures_of(plan, rows);
    PlanFile whole = plans.front();
    whole.shard = {1, 1};
    const fs::path out = outOption.value_or(default_out(plan.request().controllers));
    // The output directory is not touched before this point, so a shard refused above leaves it as
    // it was. The lock is taken before leftovers are removed and room is made, so both happen
    // under it. Destructors run in reverse order: the lock is let go before `made` ends.
    const SweepSignals signals;
    MadeDirectory made(out);
    const DirectoryLock lock(out);
    remove_stopped_writes(out);
    make_room(out, whole, force);
    try {
        write_results(out, plan, whole, rows, tracks, &signals);
    } catch (const Stopped& stop) {
        throw Stopped(std::string(stop.what()) +
                          " as the merged results were written: abandoned them; the shards are "
                          "as they were",
                      stop.status());
    }
    // Reached once the results are written; an exception on the way leaves `made` without this
    // call.
    made.keep();
    if (failures.count > 0) {
        say(failures_line(failures.count, failures.first));
    }
    std::printf("merged           %zu shards, %zu runs\n", plans.front().shard.count, plan.size());
    say_where(out, true);
    // A failed run gives exit status 1 even though the merge itself went through.
    return failures.count > 0 ? 1 : 0;
}

}  // namespace runner
