// The runs' scratch files: the directories that dead sweeps left are removed by the next
// sweep, and no other; a TMPDIR that cannot hold them is one clear message before anything
// is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "sweep_support.hpp"

namespace {

using namespace sweep_testing;

// Runs a real sweep with TMPDIR pointed at prepared directories and checks what stays on disk and
// what is printed. One test plants scratch directories named after dead and living pids, beside a
// locked one, an unrelated one and a symlink, and lists the survivors. The other gives TMPDIR
// values that cannot hold files, expecting status 1 and one line. Both start the same command,
// whose relative --out falls inside the test's own temporary directory.
const std::vector<std::string> sweep = {
    "sweep", "vehicle_divisive", "--starts", "3", "--duration", "1", "--out", "out"};

// The pid of a process that has ended.
pid_t dead_pid() {
    const pid_t child = fork();
    if (child == 0) {
        // _exit skips the exit handlers and buffered output the child copied from the test
        // process.
        _exit(0);
    }
    // Until it is reaped, the child is a zombie whose pid still counts as existing.
    waitpid(child, nullptr, 0);
    return child;
}

TEST(Scratch, TheNextSweepRemovesWhatDeadSweepsLeftAndNothingElse) {
    TempDir dir;
    const fs::path tmp = dir / "tmp";
    const std::string dead = "pucksim-sweep-" + std::to_string(dead_pid());
    // The test process outlives the sweep it starts, so this owner is alive throughout.
    const std::string alive = "pucksim-sweep-" + std::to_string(getpid());
    for (const auto& name :
         {dead + "-aaaaaa", alive + "-bbbbbb", dead + "-locked", std::string("other")}) {
        fs::create_directories(tmp / name / "0");
        write_file(tmp / name / "0" / "track.csv", "left\n");
    }
    // Its owner's pid is gone, but a process (in another pid namespace, say) holds it.
    const int held = open((tmp / (dead + "-locked")).c_str(), O_RDONLY | O_DIRECTORY);
    // The lock lasts while the descriptor is open, so it is closed only after the sweep has ended.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    fs::create_directories(dir / "elsewhere");
    write_file(dir / "elsewhere" / "keep", "kept\n");
    // The name matches a dead sweep's, but it is a link: both it and the file behind it must
    // survive.
    fs::create_directory_symlink(dir / "elsewhere", tmp / (dead + "-linked"));

    const auto swept = runner(sweep, dir.path(), {{"TMPDIR", tmp.string()}});
    close(held);
    ASSERT_EQ(swept.exitStatus, 0) << swept.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    // Of the planted entries only the "-aaaaaa" one goes. The exact list also shows that the sweep
    // removed its own scratch directory.
    EXPECT_EQ(left, (std::vector<std::string>{"other", alive + "-bbbbbb", dead + "-linked",
                                              dead + "-locked"}));
    EXPECT_EQ(read_file(dir / "elsewhere" / "keep"), "kept\n");
}

TEST(Scratch, ATmpdirThatCannotHoldTheRunsIsOneMessage) {
    TempDir dir;
    write_file(dir / "file", "");
    const std::string said = "TMPDIR '";
    const std::string where = "', where the runs would leave their files: ";
    const struct {
        std::string tmpdir;
        std::string message;
    } cases[] = {
        {"", said + where +
                 "is set but empty; set it to a directory for the runs' scratch "
                 "files, or unset it"},
        {"tmp", said + "tmp" + where +
                    "is not an absolute path, and the runs work in directories of their own; "
                    "give one that begins with /"},
        {(dir / "missing").string(),
         said + (dir / "missing").string() + where + "No such file or directory"},
        {(dir / "file").string(), said + (dir / "file").string() + where + "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpdir);
        // Taken anew for each case, so anything a refused sweep creates, even an empty directory,
        // shows as a difference.
        const auto before = snapshot(dir.path());
        const auto result = runner(sweep, dir.path(), {{"TMPDIR", c.tmpdir}});
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_TRUE(result.err.starts_with("pucksim: " + c.message)) << result.err;
        EXPECT_EQ(split_lines(result.err).size(), 1u);
        EXPECT_TRUE(snapshot(dir.path()) == before) << "something was written";
    }
    // A read-only one, where this machine lets a mount namespace of our own have it.
    fs::create_directories(dir / "ro");
    // $0 is the mount point and $1 the working directory; shift 2 drops $1 and the "-", leaving
    // the runner and its arguments in "$@". Status 77 marks a failed mount, and exec makes the
    // runner's status the script's own.
    const std::string script =
        "mount -t tmpfs -o ro,size=1m none \"$0\" 2>/dev/null || exit 77; cd \"$1\"; shift 2; "
        "TMPDIR=\"$0\" exec \"$@\"";
    std::vector<std::string> args = {"--mount",
                                     "sh",
                                     "-c",
                                     script,
                                     (dir / "ro").string(),
                                     dir.path().string(),
                                     "-",
                                     (bin_dir() / "pucksim-runner").string()};
    args.insert(args.end(), sweep.begin(), sweep.end());
    const auto readOnly = run_program(ProgramRun{"/usr/bin/unshare", args, dir.path(), {}});
    // 77 comes from the script, 127 is the shell's status for a command not found, and "unshare:"
    // begins that tool's own errors.
    if (readOnly.exitStatus == 77 || readOnly.exitStatus == 127 ||
        readOnly.err.find("unshare:") != std::string::npos) {
        GTEST_SKIP() << "no mount namespace here for a read-only TMPDIR: " << readOnly.err;
    }
    EXPECT_EQ(readOnly.exitStatus, 1) << readOnly.err;
    EXPECT_EQ(readOnly.err, "pucksim: TMPDIR '" + (dir / "ro").string() + where +
                                "Read-only file system; the runs need to write their files "
                                "there\n");
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
