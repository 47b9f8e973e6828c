// The Slurm scripts run as they would on a cluster, with a stand-in for sbatch that only
// notes what it was given: whatever the names of the directories and worlds, nothing but
// the sweep runs, the shards merge into the local sweep's files, an older shard is not
// merged in place of one whose task ended before writing, and a name the scripts cannot
// hold is refused.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sweep_support.hpp"

namespace {

using namespace sweep_testing;

const std::string world =
    "#VRML_SIM R2023b utf8\nRectangleArena { floorSize 1 1 }\n"
    "PointLight { location 0.3 0.1 0.03 intensity 0.4 attenuation 0.22 0 1 }\n"
    "E-puck { controller \"vehicle_divisive\" turretSlot [ GPS { } Compass { name \"comp1\" } ] "
    "}\n";
const std::string worldName = "w $(touch PWNED) `touch PWNED` 50%.wbt";

// Every file under `root` whose name begins with PWNED: what a name must never make.
std::vector<fs::path> pwned(const fs::path& root) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().filename().string().starts_with("PWNED")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// A stand-in for sbatch: each call's arguments on a line, apart by \x1f; a job id back.
void write_sbatch(const fs::path& bin) {
    fs::create_directories(bin);
    write_file(bin / "sbatch",
               "#!/bin/bash\n(IFS=$'\\x1f'; printf '%s\\n' \"$*\") >>\"$SBATCH_CALLS\"\n"
               "echo \"$((4000 + $(wc -l <\"$SBATCH_CALLS\")));cluster\"\n");
    fs::permissions(bin / "sbatch", fs::perms::owner_all);
}

ProgramResult script(const fs::path& file, const fs::path& root,
                     std::map<std::string, std::string> environment = {}) {
    environment["PATH"] = (root / "bin").string() + ":" + std::getenv("PATH");
    environment["SBATCH_CALLS"] = (root / "calls").string();
    return run_program(ProgramRun{"/bin/bash", {file.string()}, root, environment});
}

TEST(SlurmScripts, NoNameRunsAnythingAndTheShardsMergeIntoTheLocalSweep) {
    const std::string names[] = {
        "work dir $(touch PWNED)",
        "it's `touch PWNED` \"quoted\" $HOME",
        "100% done %a %j %%",
        "semi;touch PWNED&amp|*?[x]~ {1..2}",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        TempDir root;
        const fs::path here = root / "here $(touch PWNED) 'q'";
        fs::create_directories(here);
        write_file(here / worldName, world);
        const std::vector<std::string> sweep = {
            "sweep", "vehicle_divisive", "--world", worldName, "--starts", "6", "--duration", "2"};
        ASSERT_EQ(runner(with(sweep, {"--out", "../local"}), here).exitStatus, 0);
        const fs::path dir = root / name;
        const auto written = runner(with(sweep, {"--slurm", dir.string(), "--shards", "3"}), here);
        ASSERT_EQ(written.exitStatus, 0) << written.err;
        // What an older sweep's task left in shard 2.
        fs::copy(root / "local", dir / "shard-2");
        write_sbatch(root / "bin");

        const auto submitted = script(dir / "submit.sh", root.path());
        ASSERT_EQ(submitted.exitStatus, 0) << submitted.err;
        EXPECT_EQ(submitted.out, "job array 4001 (3 tasks), merge job 4002: results in " +
                                     dir.string() + "/results.csv\n");
        EXPECT_FALSE(fs::exists(dir / "shard-2"));
        std::string logs;
        for (const char c : (dir / "logs").string()) {
            logs += c == '%' ? "%%" : std::string(1, c);
        }
        EXPECT_EQ(split_lines(read_file(root / "calls")),
                  (std::vector<std::string>{
                      "--parsable\x1f--output=" + logs + "/shard-%a.out\x1f" +
                          (dir / "sweep.sbatch").string(),
                      "--parsable\x1f--dependency=afterany:4001\x1f--output=" + logs +
                          "/merge.out\x1f" + (dir / "merge.sbatch").string()}));

        // Task 2 ends before it writes: the merge finds no shard 2, not the older one.
        for (const char* task : {"1", "3"}) {
            const auto ran =
                script(dir / "sweep.sbatch", root.path(), {{"SLURM_ARRAY_TASK_ID", task}});
            ASSERT_EQ(ran.exitStatus, 0) << ran.err;
        }
        const auto early = script(dir / "merge.sbatch", root.path());
        EXPECT_EQ(early.exitStatus, 1);
        EXPECT_NE(
            early.err.find("no shard in '" + (dir / "shard-2").string() + "': no such directory"),
            std::string::npos)
            << early.err;
        const auto ran = script(dir / "sweep.sbatch", root.path(), {{"SLURM_ARRAY_TASK_ID", "2"}});
        ASSERT_EQ(ran.exitStatus, 0) << ran.err;
        const auto merged = script(dir / "merge.sbatch", root.path());
        ASSERT_EQ(merged.exitStatus, 0) << merged.err;
        EXPECT_EQ(read_file(dir / "results.csv"), read_file(root / "local" / "results.csv"));
        EXPECT_EQ(read_file(dir / "sweep.html"), read_file(root / "local" / "sweep.html"));
        EXPECT_EQ(pwned(root.path()), std::vector<fs::path>{});
    }
}

// A name with a control character cannot be said on one line of a script, and a backslash
// in the directory would turn off Slurm's patterns in its logs' names: refused, nothing
// written.
TEST(SlurmScripts, ANameTheScriptsCannotHoldIsRefused) {
    TempDir root;
    write_file(root / "line\nbreak.wbt", world);
    fs::create_directories(root / "tab\there");
    write_file(root / "tab\there" / "w.wbt", world);
    const std::vector<std::string> sweep = {"sweep", "vehicle_divisive", "--duration", "2"};
    const struct {
        fs::path from;
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {root.path(),
         {"--slurm", "new\nline"},
         "--slurm: the directory '" + root.path().string() +
             "/new\\x0aline' holds a control "
             "character, which a script cannot give Slurm on one line; rename it"},
        {root.path(), {"--slurm", "del\x7f"}, "/del\\x7f' holds a control character"},
        {root.path(),
         {"--slurm", "back\\slash"},
         "/back\\slash' holds a backslash, which turns off Slurm's patterns in the names of its "
         "logs; rename it"},
        {root.path(),
         {"--world", "line\nbreak.wbt", "--slurm", "s"},
         "--slurm: the option 'line\\x0abreak.wbt' holds a control character"},
        {root / "tab\there",
         {"--world", "w.wbt", "--slurm", "s"},
         "--slurm: the working directory '" + root.path().string() +
             "/tab\\x09here' holds a "
             "control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const auto before = snapshot(root.path());
        const auto result = runner(with(sweep, c.arguments), c.from);
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(snapshot(root.path()) == before) << "something was written";
    }
}

}  // namespace
