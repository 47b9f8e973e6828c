// `pucksim sweep ... --slurm DIR`: the scripts that run a sweep on a Slurm cluster as a
// job array of its shards, then merge them. Every path and option in them is quoted for
// the shell, so that no name of a directory or world can run anything; a name the scripts
// cannot hold on one line (a control character) is refused, and so is a DIR that Slurm
// would read otherwise than as a path in its log file patterns (a backslash).
#include <cstdio>

#include "common/command_errors.hpp"
#include "common/command_text.hpp"
#include "common/directory_lock.hpp"
#include "common/installed_files.hpp"
#include "common/option_values.hpp"
#include "common/output_files.hpp"
#include "sweep/sweep.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// The cast matters where char is signed: without it the bytes of a UTF-8 name, 0x80 and up, would
// be negative, fall below 0x20 and be refused like a newline. With it only 0x00 to 0x1f and 0x7f
// throw.
void refuse_control_characters(const std::string& what, const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            throw UsageError("--slurm: " + what + " " + excerpt(text) +
                             " holds a control character, which a script cannot give Slurm on "
                             "one line; rename it");
        }
    }
}

// A path in a Slurm file name pattern: its own % doubled, so that only ours are patterns.
std::string slurm_pattern(const fs::path& path) {
    std::string pattern;
    for (const char c : path.string()) {
        // A directory /data/50%a becomes /data/50%%a, which Slurm reads as 50%a again and not as a
        // task's number. The scripts' own %a is added after this call, so it stays a pattern.
        pattern += c == '%' ? "%%" : std::string(1, c);
    }
    return pattern;
}

struct Scripts {
    std::string sweep, merge, submit;
};

// Only builds text: write_slurm() has refused beforehand the names it cannot hold. The runner,
// here and work are shell words already, so they are spliced in bare, and what follows directly,
// such as /shard-, joins them as one word of the shell.
Scripts scripts_of(const SweepPlan& plan, const SweepOptions& options, const fs::path& dir) {
    const std::string n = std::to_string(options.shards);
    const std::string cpus = std::to_string(options.cpusPerTask);
    const std::string runner = shell_word((bin_dir() / "pucksim-runner").string());
    const std::string here = shell_word(fs::current_path().string());
    const std::string work = shell_word(dir.string());
    Scripts s;
    // The cd lets relative paths in the plan's options mean what they meant when the scripts were
    // written. Under set -u the script ends at out= when run outside an array, where no task
    // number is set. Either the journal or the plan in shard-I is enough to choose --resume. The
    // exec makes the runner's exit status the task's.
    s.sweep = "#!/bin/bash\n# " + sweep_command(plan) +
              "\n# as a job array: task I runs shard I of " + n +
              " into shard-I beside this file: afresh, or, where shard-I holds this\n"
              "# shard stopped (a task ended early, requeued or submitted again), on from\n"
              "# the runs it kept.\n"
              "#SBATCH --job-name=pucksim-sweep\n#SBATCH --array=1-" +
              n + "\n#SBATCH --cpus-per-task=" + cpus + "\n#SBATCH --requeue\n" +
              "set -euo pipefail\ncd " + here + "\nout=" + work +
              "/shard-\"$SLURM_ARRAY_TASK_ID\"\n"
              "if [ -e \"$out/sweep.journal\" ] || [ -e \"$out/sweep.plan\" ]; then how=--resume; "
              "else how=--force; fi\n"
              "exec " +
              runner + " sweep " + shell_words(plan.arguments()) +
              " --shard \"$SLURM_ARRAY_TASK_ID/" + n + "\" --jobs \"${SLURM_CPUS_PER_TASK:-" +
              cpus + "}\" \"$how\" --out \"$out\"\n";
    // The braces stand outside the quoted word, or bash would not expand them: with 3 shards the
    // merge is given shard-1, shard-2 and shard-3 as three arguments.
    s.merge =
        "#!/bin/bash\n# Joins the shards of the job array into results.csv and sweep.html "
        "beside this file.\n#SBATCH --job-name=pucksim-merge\nset -euo pipefail\ncd " +
        here + "\nexec " + runner + " sweep merge " + work + "/shard-{1.." + n +
        "} --force --out " + work + "\n";
    // Removing the shards removes their journals too, so tasks submitted through here start with
    // --force; --resume serves a task requeued, or sweep.sbatch submitted by itself. The logs
    // directory is made before sbatch because Slurm does not create it for --output. With
    // --parsable sbatch may print 1234;cluster, and %%;* cuts that to 1234 for the dependency. If
    // the first sbatch fails, set -e ends the script before a merge is submitted.
    s.submit =
        "#!/bin/bash\n"
        "# Submits the job array, then the merge, which runs once every task has ended and\n"
        "# checks that every shard is there.\n"
        "set -euo pipefail\n"
        "dir=" +
        work +
        "\n"
        "# A task that ends before it writes must not leave an older shard to be merged.\n"
        "rm -rf -- \"$dir\"/shard-{1.." +
        n +
        "}\n"
        "mkdir -p -- \"$dir/logs\"\n"
        "array=$(sbatch --parsable --output=" +
        shell_word(slurm_pattern(dir / "logs") + "/shard-%a.out") +
        " \"$dir/sweep.sbatch\")\n"
        "array=${array%%;*}\n"
        "merge=$(sbatch --parsable --dependency=afterany:\"$array\" --output=" +
        shell_word(slurm_pattern(dir / "logs") + "/merge.out") +
        " \"$dir/merge.sbatch\")\n"
        "echo \"job array $array (" +
        n + " tasks), merge job ${merge%%;*}: results in " + "$dir/results.csv\"\n";
    return s;
}

}  // namespace

// Needs options.slurm set. Each refusal comes before the first directory is made, so a refused
// name leaves nothing new in DIR.
int write_slurm(const SweepOptions& options) {
    const SweepPlan plan(options.request);
    refuse_control_characters("the working directory", fs::current_path().string());
    // Made absolute because the scripts may be submitted from elsewhere; weakly_canonical() also
    // takes a directory that does not exist yet.
    const fs::path dir = fs::weakly_canonical(fs::absolute(*options.slurm));
    refuse_control_characters("the directory", dir.string());
    if (dir.string().find('\\') != std::string::npos) {
        throw UsageError("--slurm: the directory " + excerpt(dir.string()) +
                         " holds a backslash, which turns off Slurm's patterns in the names of "
                         "its logs; rename it");
    }
    refuse_control_characters("the runner", (bin_dir() / "pucksim-runner").string());
    for (const auto& argument : plan.arguments()) {
        refuse_control_characters("the option", argument);
    }
    const Scripts scripts = scripts_of(plan, options, dir);
    fs::create_directories(dir / "logs");
    // Taken after create_directories(), as the directory has to exist to be locked, and held until
    // the function returns.
    const DirectoryLock lock(dir);
    write_whole({{dir / "sweep.sbatch", scripts.sweep, 0755},
                 {dir / "merge.sbatch", scripts.merge, 0755},
                 {dir / "submit.sh", scripts.submit, 0755}});
    std::printf("sweep            %s\n", sweep_command(plan).c_str());
    std::printf("runs             %zu in %zu %s of %zu %s each\n", plan.size(), options.shards,
                options.shards == 1 ? "shard" : "shards", options.cpusPerTask,
                options.cpusPerTask == 1 ? "core" : "cores");
    std::printf("scripts          %s, %s\n", (dir / "sweep.sbatch").c_str(),
                (dir / "merge.sbatch").c_str());
    std::printf("submit with      %s\n", (dir / "submit.sh").c_str());
    return 0;
}

}  // namespace runner
