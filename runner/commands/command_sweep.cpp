// `pucksim sweep` and `pucksim sweep merge`: the command lines of a sweep, of its Slurm
// scripts and of the merge of its shards; the work is sweep.cpp's.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "commands/sweep_options.hpp"
#include "common/command_errors.hpp"
#include "common/option_values.hpp"
#include "sweep/sweep.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// As given, each read when the whole command line has been.
struct SweepCommand {
    // Goes through request_of, the same reading a merge gives its shards' arguments; read_where
    // reads the remaining fields.
    PlanOptions plan;
    // Optional text rather than numbers, so that an option left out stays distinct from one given
    // badly: `--jobs 0` reaches whole_option and is refused as below 1, while no --jobs leaves the
    // default in SweepOptions alone.
    std::optional<std::string> jobs, out, shard, slurm, shards, cpusPerTask;
    bool resume = false;
    bool force = false;
};

// Holds no plan fields: the plan comes from the shards' own arguments, by way of
// request_of_arguments.
struct MergeCommand {
    std::vector<std::string> directories;
    std::optional<std::string> out;
    bool force = false;
};

// Where the sweep runs and what it writes: checked here, so that an option that would
// change nothing is refused rather than passed over.
void read_where(const SweepCommand& c, SweepOptions& options) {
    // Wrong combinations are refused before a number is read, so `--slurm d --shards 0 --jobs 2`
    // is told about --jobs and not about the 0. Past this block, --jobs means there is no --slurm,
    // and --shards or --cpus-per-task means there is one.
    if (c.slurm) {
        if (c.shard) {
            throw UsageError("--slurm writes every shard's script; give no --shard");
        }
        if (c.jobs || c.out || c.resume || c.force) {
            throw UsageError(
                "--slurm runs nothing here: its tasks run --cpus-per-task jobs each and write "
                "into its DIR; give no --jobs, --out, --resume or --force");
        }
        options.slurm = *c.slurm;
    } else if (c.shards || c.cpusPerTask) {
        throw UsageError(
            "--shards and --cpus-per-task say how --slurm DIR splits the sweep; "
            "give --slurm DIR");
    }
    if (c.jobs) {
        options.jobs = whole_option("--jobs", *c.jobs, 1, mostJobs, "jobs");
    }
    if (c.shards) {
        options.shards = whole_option("--shards", *c.shards, 1, mostShards, "shards");
    }
    // Has the same upper bound as --jobs, because a task runs as many jobs as it is given cores.
    if (c.cpusPerTask) {
        options.cpusPerTask = whole_option("--cpus-per-task", *c.cpusPerTask, 1, mostJobs, "cores");
    }
    if (c.shard) {
        const auto [i, n] = parse_shard(*c.shard);
        options.shard = {i, n};
    }
    if (c.out) {
        options.out = *c.out;
    }
    if (c.resume && c.force) {
        throw UsageError(
            "--resume goes on with the runs the directory keeps, --force throws them away; "
            "give one of them");
    }
    options.resume = c.resume;
    options.force = c.force;
}

// The plan is read first, so a mistake in it is reported ahead of one in where the sweep runs.
// Both are thrown before write_slurm or run_sweep is entered.
int sweep_command(const SweepCommand& c) {
    SweepOptions options;
    options.request = request_of(c.plan);
    read_where(c, options);
    return options.slurm ? write_slurm(options) : run_sweep(options);
}

void setup_merge(CLI::App& sweep) {
    // CLI11 keeps references to these fields and fills them after this function has returned; the
    // callback's copy of the pointer keeps them alive until then.
    auto c = std::make_shared<MergeCommand>();
    auto* merge = sweep.add_subcommand(
        "merge", "join the results of a sweep's shards into the whole sweep's results and page");
    merge->add_option("directories", c->directories, "the shards' output directories")
        ->type_name("DIR");
    merge->add_option("--out", c->out, "where to write (default sweeps/CONTROLLER)")
        ->type_name("DIR")
        ->check(nameGiven);
    merge->add_flag("--force", c->force, "replace another sweep's results in the directory");
    merge->callback([c, parent = &sweep] {
        // Words ahead of `merge` are parsed as sweep's own: `sweep --jobs 4 merge a b` leaves
        // --jobs with a count of 1 on the parent. Without this loop the merge would run and
        // silently drop the 4.
        for (const CLI::Option* option : parent->get_options()) {
            if (option->count() > 0) {
                throw UsageError(
                    "sweep merge takes the shards' directories, --out and --force only; " +
                    option->get_name() + " is for the sweep itself");
            }
        }
        // The directories are not marked as required for CLI11, so an empty list gets this far and
        // is refused in the runner's own words.
        if (c->directories.empty()) {
            throw UsageError("sweep merge needs the output directories of the sweep's shards");
        }
        // Qualified because the local `merge`, the subcommand, hides the function of that name.
        finish(runner::merge(c->directories,
                             c->out ? std::optional<fs::path>(*c->out) : std::nullopt, c->force,
                             request_of_arguments));
    });
}

}  // namespace

void setup_sweep(CLI::App& app) {
    auto c = std::make_shared<SweepCommand>();
    auto* sweep = app.add_subcommand(
        "sweep",
        "run one experiment (or several of one kind) from many starts and seeds, headless, in "
        "parallel");
    add_plan_options(*sweep, c->plan);
    sweep
        ->add_option("--jobs", c->jobs,
                     "runs at once, 1 to " + std::to_string(mostJobs) + " (default: every core)")
        ->type_name("N");
    sweep->add_option("--out", c->out, "output directory (default sweeps/CONTROLLER)")
        ->type_name("DIR")
        ->check(nameGiven);
    sweep->add_option("--shard", c->shard, "run only shard I of N")->type_name("I/N");
    sweep->add_flag("--resume", c->resume,
                    "go on with a stopped sweep: run only what its journal in --out lacks");
    sweep->add_flag("--force", c->force,
                    "replace the results of another sweep in --out, or start a stopped one again");
    sweep
        ->add_option("--slurm", c->slurm, "write Slurm scripts for the sweep into DIR; run nothing")
        ->type_name("DIR");
    sweep
        ->add_option("--shards", c->shards,
                     "with --slurm: tasks of the job array, 1 to " + std::to_string(mostShards) +
                         " (default 8)")
        ->type_name("N");
    sweep
        ->add_option(
            "--cpus-per-task", c->cpusPerTask,
            "with --slurm: cores of each task, 1 to " + std::to_string(mostJobs) + " (default 1)")
        ->type_name("C");
    // Zero has to be allowed, since a plain sweep names no subcommand.
    sweep->require_subcommand(0, 1);
    setup_merge(*sweep);
    // CLI11 runs this callback after merge's own as well. Without the test, a merge that succeeded
    // would go on to sweep_command and end in the complaint that a controller is needed.
    sweep->callback([c, sweep] {
        if (!sweep->got_subcommand("merge")) {
            finish(sweep_command(*c));
        }
    });
}

}  // namespace runner
