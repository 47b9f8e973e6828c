// Starting a child: the environment it gets, where its output goes, how it ended.
#include "common/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>

#include "run_program.hpp"

namespace {

using runner::Child;
using runner::run_child;
using runner::Stream;
using testing_support::read_file;
using testing_support::TempDir;

Child shell(const std::string& script) {
    Child child;
    child.argv = {"/bin/sh", "-c", script};
    return child;
}

TEST(ChildProcess, InheritsNoPucksimSettingButItsOwnAndEverythingElse) {
    setenv("PUCKSIM_DURATION", "2", 1);
    setenv("PUCKSIM_SEED", "7", 1);
    setenv("PUCKSIM_TEST_OTHER", "x", 1);
    setenv("NOT_PUCKSIM_DURATION", "kept", 1);
    Child child;
    child.argv = {"/usr/bin/env"};
    child.environment = {{"PUCKSIM_WORLD", "w.wbt"}, {"HOME", "/h"}};
    const auto env = testing_support::split_lines(run_child(child).out);
    unsetenv("PUCKSIM_DURATION");
    unsetenv("PUCKSIM_SEED");
    unsetenv("PUCKSIM_TEST_OTHER");
    unsetenv("NOT_PUCKSIM_DURATION");
    const auto has = [&](const std::string& entry) {
        return std::find(env.begin(), env.end(), entry) != env.end();
    };
    EXPECT_TRUE(has("PUCKSIM_WORLD=w.wbt"));
    EXPECT_TRUE(has("HOME=/h"));
    EXPECT_TRUE(has("NOT_PUCKSIM_DURATION=kept"));
    for (const auto& entry : env) {
        EXPECT_TRUE(!entry.starts_with("PUCKSIM_") || entry == "PUCKSIM_WORLD=w.wbt") << entry;
        EXPECT_NE(entry.starts_with("HOME="), entry != "HOME=/h") << entry;
    }
}

TEST(ChildProcess, SendsEachStreamWhereAskedInItsOwnDirectory) {
    TempDir dir;
    Child child = shell("pwd; echo problem >&2; exit 3");
    child.workingDirectory = dir.path();
    child.out = Stream::file;
    child.outFile = dir / "out.txt";
    child.err = Stream::capture;
    const auto finished = run_child(child);
    EXPECT_EQ(finished.exitStatus, 3);
    EXPECT_EQ(read_file(dir / "out.txt"), dir.path().string() + "\n");
    EXPECT_EQ(finished.out, "");
    EXPECT_EQ(finished.err, "problem\n");
    EXPECT_GT(finished.wall.count(), 0.0);
}

TEST(ChildProcess, AWatcherSeesTheOutputAndCanInterrupt) {
    // The shell ends on the first SIGINT; without one it would go on for a minute.
    Child child = shell(
        "trap 'echo stopped; exit 130' INT; echo ready; "
        "i=0; while [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done");
    bool sent = false;
    const auto finished = run_child(child, [&](const runner::Progress& p) {
        if (!sent && p.sofar.out.find("ready") != std::string::npos) {
            p.interrupt();
            sent = true;
        }
    });
    EXPECT_TRUE(sent);
    EXPECT_EQ(finished.exitStatus, 130);
    EXPECT_EQ(finished.out, "ready\nstopped\n");
    EXPECT_LT(finished.wall.count(), 30.0);
}

TEST(ChildProcess, SaysWhatCannotBeStartedOrWritten) {
    TempDir dir;
    Child missing;
    missing.argv = {"/no/such/program"};
    Child nowhere;
    nowhere.argv = {"/bin/true"};
    nowhere.workingDirectory = dir / "absent";
    Child unwritable;
    unwritable.argv = {"/bin/true"};
    unwritable.out = Stream::file;
    unwritable.outFile = dir / "absent" / "out.txt";
    const struct {
        const Child& child;
        std::string message;
    } cases[] = {
        {missing, "cannot start '/no/such/program': No such file"},
        {nowhere, "cannot start '/bin/true': No such file"},
        {unwritable, "cannot write '" + (dir / "absent" / "out.txt").string() + "'"},
    };
    for (const auto& c : cases) {
        try {
            run_child(c.child);
            ADD_FAILURE() << c.message;
        } catch (const runner::RunnerError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// A stop signal sent as soon as a controller is started, before its library can catch it,
// waits for the library instead of killing the controller.
TEST(ChildProcess, HeldStopSignalsWaitForTheControllerToCatchThem) {
    for (const int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        Child controller;
        controller.argv = {(testing_support::bin_dir() / "vehicle_divisive").string()};
        controller.workingDirectory = dir.path();
        controller.err = Stream::capture;
        controller.holdStopSignals = true;
        bool sent = false;
        const auto finished = run_child(controller, [&](const runner::Progress& p) {
            if (!sent) {
                kill(p.pid, signal);
                sent = true;
            }
        });
        EXPECT_EQ(finished.signal, 0) << sigabbrev_np(signal);
        // Caught while it loads, it stops before its first step; once loaded, at it.
        EXPECT_TRUE(finished.exitStatus == 128 + signal || finished.exitStatus == 0)
            << finished.exitStatus << finished.err;
    }
}

// A child's mask is its own: the stop signals held when asked, none otherwise, whatever
// the thread that starts it blocks (a sweep's workers block them all).
TEST(ChildProcess, StartsWithTheStopSignalsHeldOnlyWhenAsked) {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stops, signal);
    }
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    for (const bool hold : {false, true}) {
        Child child;
        child.argv = {"/bin/grep", "SigBlk", "/proc/self/status"};
        child.holdStopSignals = hold;
        // SIGINT and SIGTERM are bits 1 and 14.
        EXPECT_EQ(run_child(child).out,
                  hold ? "SigBlk:\t0000000000004002\n" : "SigBlk:\t0000000000000000\n");
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST(ChildProcess, ReportsTheSignalThatEndedIt) {
    const auto finished = run_child(shell("kill -TERM $$"));
    EXPECT_EQ(finished.exitStatus, -1);
    EXPECT_EQ(finished.signal, SIGTERM);
}

}  // namespace
