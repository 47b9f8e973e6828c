// A sweep's files appear together and whole or not at all: a write that fails says why
// and leaves the earlier files as they were and no temporary file, a link named like one
// of its temporary files is never followed, and the runs are kept for a resume.
#include <gtest/gtest.h>

#include "sweep_support.hpp"

namespace {

using namespace sweep_testing;

const std::vector<std::string> sweep = {
    "sweep", "vehicle_divisive", "--starts", "10", "--duration", "2", "--out", "out"};

TEST(Outputs, AFailedWriteSaysWhyAndLeavesTheEarlierFilesWhole) {
    TempDir dir;
    ASSERT_EQ(runner(sweep, dir.path()).exitStatus, 0);
    write_file(dir / "victim", "not the sweep's\n");
    for (const char* name : {"results.csv.partial", "sweep.html.partial", ".results.csv.XXXXXX",
                             ".sweep.html.XXXXXX", ".sweep.plan.XXXXXX"}) {
        fs::create_symlink("../victim", dir / "out" / name);
    }
    const auto before = snapshot(dir / "out");

    // Files of at most 60 KiB: the runs' and the results' fit, the page does not.
    std::vector<std::string> limited = {"-c", "ulimit -f 60; trap '' XFSZ; exec \"$0\" \"$@\"",
                                        (bin_dir() / "pucksim-runner").string()};
    limited.insert(limited.end(), sweep.begin(), sweep.end());
    const auto failed = run_program(ProgramRun{"/bin/bash", limited, dir.path(), {}});
    EXPECT_EQ(failed.exitStatus, 1) << failed.err;
    EXPECT_EQ(split_lines(failed.err).size(), 1u) << failed.err;
    EXPECT_TRUE(failed.err.starts_with(
        "pucksim: cannot write 'out/sweep.html': File too large; 10 of 10 runs finished and kept "
        "in out/sweep.journal; resume with: "))
        << failed.err;
    auto after = snapshot(dir / "out");
    EXPECT_EQ(after.erase("sweep.journal"), 1u);
    EXPECT_EQ(after.erase("sweep.tracks"), 1u);
    EXPECT_TRUE(after == before) << "a file was changed, or a temporary one left";
    EXPECT_EQ(read_file(dir / "victim"), "not the sweep's\n");

    const auto resumed = runner(with(sweep, {"--resume"}), dir.path());
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.err;
    EXPECT_TRUE(snapshot(dir / "out") == before);
    EXPECT_EQ(read_file(dir / "victim"), "not the sweep's\n");
    EXPECT_TRUE(fs::is_symlink(dir / "out" / ".results.csv.XXXXXX"));
}

}  // namespace
