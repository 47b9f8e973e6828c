// What a command may take of the machine: a plan's runs, a world's bytes, a wait for a
// FIFO's writer, a run's scratch files. Each is refused, stopped or held to its bound with
// one line, and nothing is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "sweep_support.hpp"

namespace {

using namespace sweep_testing;

// Every entry under `root`: a refused command leaves none.
std::vector<std::string> entries(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        found.push_back(fs::relative(entry.path(), root).string());
    }
    return found;
}

TEST(Bounds, APlanOfTooManyRunsIsRefusedBeforeAnythingIsMade) {
    const std::string bound =
        ", beyond the 10000000 a sweep may plan; sweep fewer starts, seeds or values at a time";
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"vehicle_divisive", "--starts", "1000", "--seeds", "1..1000000"},
         "the sweep would be 1000000000 runs (1 controller x 1 world x 1 value x 1000 starts x "
         "1000000 seeds)" +
             bound},
        {{"vehicle_divisive", "--vary", "PointLight.intensity=0.1..1:1000", "--starts", "1000000"},
         "the sweep would be 1000000000 runs (1 controller x 1 world x 1000 values x 1000000 "
         "starts x 1 seed)" +
             bound},
        {{"vehicle_divisive,vehicle_crossed", "--vary", "PointLight.intensity=1,2", "--vary",
          "PointLight.location=0 0 0.03,0.1 0 0.03", "--starts", "1000000", "--seeds",
          "1..1000000"},
         "the sweep would be 8000000000000 runs (2 controllers x 1 world x 4 values x 1000000 "
         "starts x 1000000 seeds)" +
             bound},
        // Twice the bound, each factor's count as the message gives it.
        {{"vehicle_divisive", "--starts", "1000000", "--seeds", "1..10", "--world", "w.wbt",
          "--world", "w.wbt"},
         "the sweep would be 20000000 runs (1 controller x 2 worlds x 1 value x 1000000 starts "
         "x 10 seeds)" +
             bound},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directory(dir / "tmp");
        std::vector<std::string> args{"sweep"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--out", "out"});
        const auto result = runner(args, dir.path(), {{"TMPDIR", (dir / "tmp").string()}});
        EXPECT_EQ(result.exitStatus, 2) << c.message;
        EXPECT_EQ(result.err, "pucksim: " + c.message + "\n");
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"tmp"}) << c.message;
    }
}

TEST(Bounds, APlanOfTheBoundIsNotRefusedForItsSize) {
    TempDir dir;
    // 10,000,000 runs exactly: it goes on to its world, which refuses it for another reason.
    write_file(dir / "bare.wbt", "#VRML_SIM R2023b utf8\nWorldInfo { }\nE-puck { }\n");
    const auto result = runner({"sweep", "vehicle_divisive", "--starts", "10", "--seeds",
                                "1..1000000", "--world", "bare.wbt", "--out", "out"},
                               dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err.find("beyond the 10000000"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("has no arena floor to draw starts from"), std::string::npos)
        << result.err;
}

// A device without end, a file beyond the bound and a directory, as run and sweep read a
// world.
TEST(Bounds, AWorldBeyondEightMiBIsRefusedWhateverKindOfFileItIs) {
    TempDir dir;
    const std::string big = (dir / "big.wbt").string();
    write_file(big, "#VRML_SIM R2023b utf8\n" + std::string((8 << 20) + 1, ' '));
    fs::create_directory(dir / "folder");
    const std::string folder = (dir / "folder").string();
    const std::string limit = "the limit of 8388608 bytes (8 MiB) for a world file";
    const struct {
        std::string world;
        std::string message;
    } worlds[] = {
        {"/dev/zero", "world file '/dev/zero': goes on beyond " + limit},
        {big, "world file '" + big + "': is 8388631 bytes, beyond " + limit},
        {folder, "world file '" + folder + "': is a directory; expected a world file"},
    };
    for (const auto& w : worlds) {
        for (const std::string command : {"run", "sweep"}) {
            const auto result = runner(
                {command, "vehicle_divisive", "--world", w.world, "--out", "out"}, dir.path());
            EXPECT_EQ(result.exitStatus, 1) << command << " " << w.world;
            EXPECT_EQ(result.err, "pucksim: " + w.message + "\n") << command;
            EXPECT_FALSE(fs::exists(dir / "out")) << command << " " << w.world;
        }
    }
}

// The runner waits for the FIFO's writer, which has opened it and sends nothing: each stop
// signal ends the wait at once, with its message and status, and nothing is written.
TEST(Bounds, AWaitForAFifoWorldEndsOnEveryStopSignal) {
    for (const std::string command : {"run", "sweep"}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            TempDir dir;
            const fs::path fifo = dir / "world.wbt";
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            ProgramRun run;
            run.program = bin_dir() / "pucksim-runner";
            run.arguments = {command, "vehicle_divisive", "--world", "world.wbt", "--out", "out"};
            run.workingDirectory = dir.path();
            run.whileRunning = [&](int pid) {
                const int fd = open_fifo_for_writing(fifo, pid);
                ASSERT_GE(fd, 0) << "the runner ended before it read its world";
                kill(pid, signal);
                // Held open until the runner has ended, so that only the signal can end it;
                // a minute is beyond any doubt.
                siginfo_t ended{};
                for (int i = 0; i < 6000 && ended.si_pid != pid; ++i) {
                    waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT);
                    usleep(10000);
                }
                EXPECT_EQ(ended.si_pid, pid) << "the wait did not end on the signal";
                close(fd);
            };
            const auto result = run_program(run);
            const std::string name = "SIG" + std::string(sigabbrev_np(signal));
            EXPECT_EQ(result.exitStatus, 128 + signal) << command << " " << name;
            EXPECT_EQ(result.err, "pucksim: stopped by " + name +
                                      " while reading the world file '" + fifo.string() +
                                      "': nothing written\n");
            EXPECT_FALSE(fs::exists(dir / "out")) << command << " " << name;
        }
    }
}

// A run that leaves more than its share in its scratch directory is stopped (a run of 1e9
// s ends only so) and its row says why; a share it keeps to changes nothing.
TEST(Bounds, ARunPastItsScratchBudgetIsStoppedAndItsRowSaysSo) {
    const struct {
        std::string budget;
        std::string duration;
        std::string status;
    } cases[] = {
        {"100000", "1000000000", "scratch"},  // stopped while it runs
        {"1000", "1", "scratch"},             // past it once it has ended
        {"100000000", "1", "ok"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directory(dir / "tmp");
        const auto result = runner(
            {"sweep", "vehicle_divisive", "--starts", "2", "--duration", c.duration, "--jobs", "2",
             "--out", "out"},
            dir.path(), {{"TMPDIR", (dir / "tmp").string()}, {"PUCKSIM_SCRATCH_BUDGET", c.budget}});
        ASSERT_EQ(result.exitStatus, c.status == "ok" ? 0 : 1) << result.err;
        const auto rows = read_results(dir / "out" / "results.csv");
        ASSERT_EQ(rows.size(), 2U);
        for (const auto& row : rows) {
            EXPECT_EQ(row.at("status"), c.status) << c.budget;
            EXPECT_EQ(row.at("closest_m").empty(), c.status != "ok") << c.budget;
        }
        if (c.status != "ok") {
            const std::string said =
                "pucksim: 2 runs did not end well (see the status column); run 0 left more than "
                "its share of the scratch area in '" +
                (dir / "tmp").string() + "/pucksim-sweep-";
            EXPECT_EQ(result.err.substr(0, said.size()), said) << result.err;
            EXPECT_NE(
                result.err.find("', " + c.budget + " bytes (PUCKSIM_SCRATCH_BUDGET sets it)\n"),
                std::string::npos)
                << result.err;
        }
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    }
}

TEST(Bounds, AScratchBudgetThatIsNoNumberIsOneMessage) {
    for (const std::string budget : {"", "0", "-1", "12k", "99999999999999999999"}) {
        TempDir dir;
        fs::create_directory(dir / "tmp");
        const auto result =
            runner({"sweep", "vehicle_divisive", "--duration", "1", "--out", "out"}, dir.path(),
                   {{"TMPDIR", (dir / "tmp").string()}, {"PUCKSIM_SCRATCH_BUDGET", budget}});
        EXPECT_EQ(result.exitStatus, 1) << budget;
        EXPECT_NE(result.err.find("pucksim: PUCKSIM_SCRATCH_BUDGET '" + budget +
                                  "': expected the bytes a run may leave in its scratch "
                                  "directory, a whole number from 1"),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(fs::is_empty(dir / "tmp")) << budget;
    }
}

}  // namespace

// A world from a pipe is read once: the run and its controller take that text, and the
// run is the one of the same world read from its file, byte for byte.
TEST(Bounds, AWorldFromAPipeIsReadOnceAndRunsAsItsFile) {
    TempDir dir;
    const fs::path shipped = source_dir() / "worlds" / "line_counts.wbt";
    const std::string text = read_file(shipped);
    const fs::path fifo = dir / "piped.wbt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ProgramRun run;
    run.program = bin_dir() / "pucksim-runner";
    run.arguments = {"run", "line_counts", "--world", "piped.wbt", "--out", "piped", "--no-png"};
    run.workingDirectory = dir.path();
    run.whileRunning = [&](int pid) {
        const int fd = open_fifo_for_writing(fifo, pid);
        ASSERT_GE(fd, 0) << "the runner ended before it read its world";
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    };
    const auto piped = run_program(run);
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    const auto filed =
        runner({"run", "line_counts", "--world", shipped.string(), "--out", "filed", "--no-png"},
               dir.path());
    ASSERT_EQ(filed.exitStatus, 0) << filed.err;
    for (const char* file : {"trace.txt", "Robot.m"}) {
        EXPECT_EQ(read_file(dir / "piped" / file), read_file(dir / "filed" / file)) << file;
    }
    EXPECT_EQ(read_file(dir / "piped" / "world.wbt"), text);
}
