// `pucksim sweep ... --slurm DIR`: the scripts that run a sweep on a Slurm cluster as a
// job array of its shards, then merge them.
#include <cstdio>

#include "command_text.hpp"
#include "directory_lock.hpp"
#include "installed_files.hpp"
#include "output_files.hpp"
#include "sweep.hpp"

namespace runner {

namespace fs = std::filesystem;

int write_slurm(const SweepOptions& options) {
    const SweepPlan plan(options.request);
    const fs::path dir = fs::absolute(*options.slurm);
    fs::create_directories(dir / "logs");
    const DirectoryLock lock(dir);
    const std::string n = std::to_string(options.shards);
    const std::string cpus = std::to_string(options.cpusPerTask);
    const std::string runner = shell_word((bin_dir() / "pucksim-runner").string());
    const std::string here = shell_word(fs::current_path().string());
    const std::string work = shell_word(dir.string());
    const std::string args = shell_words(plan.arguments());
    // A task starts its shard afresh: what an earlier task left there is not merged.
    const std::string sweep =
        "#!/bin/bash\n"
        "# " +
        sweep_command(plan) +
        "\n"
        "# as a job array: task I runs shard I of " +
        n +
        " into shard-I beside this file.\n"
        "#SBATCH --job-name=pucksim-sweep\n"
        "#SBATCH --array=1-" +
        n +
        "\n"
        "#SBATCH --cpus-per-task=" +
        cpus +
        "\n"
        "#SBATCH --output=" +
        (dir / "logs" / "shard-%a.out").string() +
        "\n"
        "set -euo pipefail\n"
        "cd " +
        here +
        "\n"
        "exec " +
        runner + " sweep " + args + " --shard \"$SLURM_ARRAY_TASK_ID/" + n +
        "\" --jobs \"${SLURM_CPUS_PER_TASK:-" + cpus + "}\" --force --out " + work +
        "/shard-\"$SLURM_ARRAY_TASK_ID\"\n";
    const std::string merge =
        "#!/bin/bash\n"
        "# Joins the shards of the job array into results.csv and sweep.html here.\n"
        "#SBATCH --job-name=pucksim-merge\n"
        "#SBATCH --output=" +
        (dir / "logs" / "merge.out").string() +
        "\n"
        "set -euo pipefail\n"
        "cd " +
        here +
        "\n"
        "exec " +
        runner + " sweep merge " + work + "/shard-{1.." + n + "} --force --out " + work + "\n";
    const std::string submit =
        "#!/bin/bash\n"
        "# Submits the job array, then the merge, which runs once every task ended well.\n"
        "set -euo pipefail\n"
        "array=$(sbatch --parsable " +
        work +
        "/sweep.sbatch)\n"
        "array=${array%%;*}\n"
        "merge=$(sbatch --parsable --dependency=afterok:\"$array\" " +
        work +
        "/merge.sbatch)\n"
        "echo \"job array $array (" +
        n + " tasks), merge job ${merge%%;*}: results in " + dir.string() + "/results.csv\"\n";
    write_whole({{dir / "sweep.sbatch", sweep, 0755},
                 {dir / "merge.sbatch", merge, 0755},
                 {dir / "submit.sh", submit, 0755}});
    std::printf("sweep            %s\n", sweep_command(plan).c_str());
    std::printf("runs             %zu in %zu shards of %zu cores each\n", plan.size(),
                options.shards, options.cpusPerTask);
    std::printf("scripts          %s, %s\n", (dir / "sweep.sbatch").c_str(),
                (dir / "merge.sbatch").c_str());
    std::printf("submit with      %s\n", (dir / "submit.sh").c_str());
    return 0;
}

}  // namespace runner
