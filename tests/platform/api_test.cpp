// The Controller library as a controller meets it: the probe program, run against
// replay files, with its record, messages and exit status checked.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "run_program.hpp"

namespace {

using namespace testing_support;

// Each test starts api_probe as a separate process in a temporary directory, steers it by a
// scenario name and PUCKSIM_ environment variables, and judges it from outside: by its output, its
// exit status or signal, and the files it leaves. Most Api tests call probe(), which writes the
// replay and names the record file, and then record(), which reads that file back, so a run has to
// come first. Tests that act on the live process or change the environment between two runs build
// a ProgramRun themselves. The SideFiles tests use no fixture and make their own directories.
class Api : public ::testing::Test {
  protected:
    // Waits for the scenario to end and returns its output and how it ended. A second call in one
    // test uses the same two paths, so whoever needs the first run's record must read it before
    // calling again.
    ProgramResult probe(const std::string& scenario, const std::string& replay,
                        std::map<std::string, std::string> environment = {}) {
        write_file(dir_ / "replay.csv", replay);
        // emplace leaves a key that is already there, so a caller's own PUCKSIM_REPLAY or
        // PUCKSIM_RECORD wins over these defaults. The malformed-input case with an unwritable
        // record path relies on this; assigning with [] would overwrite it.
        environment.emplace("PUCKSIM_REPLAY", (dir_ / "replay.csv").string());
        environment.emplace("PUCKSIM_RECORD", (dir_ / "record.txt").string());
        return run_program(
            ProgramRun{bin_dir() / "api_probe", {scenario}, dir_.path(), std::move(environment)});
    }
    // Gives one string for each recorded call, in call order. A run whose caller named another
    // PUCKSIM_RECORD leaves nothing here.
    std::vector<std::string> record() const { return split_lines(read_file(dir_ / "record.txt")); }

    // GoogleTest builds a new fixture object for each test, so no test finds another's replay or
    // record here.
    TempDir dir_;
};

TEST_F(Api, RecordsEveryCallInOrderWithNamesAndSeventeenDigits) {
    // The header picks single components: gps[1], comp1[0] and comp1[1] have no column and read 0,
    // hence "0.5 0 -0.25" and "0 0 1" in the output. With two rows to replay, the third step is
    // the one that returns -1.
    const auto result = probe("bind",
                              "gps[0], gps[2], comp1[2], left wheel sensor\n"
                              "0.5, -0.25, 1, 0.1\n"
                              "0.75, 0, -1, 0.2\n");
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "0.5 0 -0.25 | 0 0 1 | 0.1\n0.75 0 0 | 0 0 -1 | 0.2\n");
    // The list is compared whole, so a call added, lost or moved fails the test. Seventeen
    // significant digits are enough to read a double back exactly: 0.1 turns into
    // 0.10000000000000001, while 0.5 has an exact binary form and stays short. The program's own
    // output above prints the same reading as 0.1.
    EXPECT_EQ(record(),
              (std::vector<std::string>{
                  "wb_robot_init -> 1",
                  "wb_robot_get_device \"left wheel motor\" -> \"left wheel motor\"",
                  "wb_robot_get_device \"right wheel motor\" -> \"right wheel motor\"",
                  "wb_motor_set_position \"left wheel motor\" inf",
                  "wb_motor_set_position \"right wheel motor\" inf",
                  "wb_motor_set_velocity \"left wheel motor\" 0",
                  "wb_motor_set_velocity \"right wheel motor\" 0",
                  "wb_robot_get_device \"gps\" -> \"gps\"",
                  "wb_gps_enable \"gps\" 32",
                  "wb_robot_get_device \"comp1\" -> \"comp1\"",
                  "wb_compass_enable \"comp1\" 32",
                  "wb_robot_get_device \"left wheel sensor\" -> \"left wheel sensor\"",
                  "wb_position_sensor_enable \"left wheel sensor\" 32",
                  "wb_robot_step 32 -> 0",
                  "wb_gps_get_values \"gps\" -> 0.5 0 -0.25",
                  "wb_compass_get_values \"comp1\" -> 0 0 1",
                  "wb_position_sensor_get_value \"left wheel sensor\" -> 0.10000000000000001",
                  "wb_motor_set_velocity \"left wheel motor\" 1.2560000000000002",
                  "wb_motor_set_velocity \"right wheel motor\" -3.5",
                  "wb_robot_step 32 -> 0",
                  "wb_gps_get_values \"gps\" -> 0.75 0 0",
                  "wb_compass_get_values \"comp1\" -> 0 0 -1",
                  "wb_position_sensor_get_value \"left wheel sensor\" -> 0.20000000000000001",
                  "wb_motor_set_velocity \"left wheel motor\" 1.2560000000000002",
                  "wb_motor_set_velocity \"right wheel motor\" -3.5",
                  "wb_robot_step 32 -> -1",
                  "wb_robot_cleanup",
              }));
}

TEST_F(Api, MisuseIsAnsweredSafelyWithOneMessageEach) {
    const auto result = probe("misuse", "ls0\n1\n");
    // Misuse does not fail the run: the calls are answered with NaN or ignored, and the controller
    // still ends with status 0.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out,
              "motor as light sensor: nan\nnot enabled: nan\ntag 0 gps: nan\nunknown tag: nan\n");
    const auto messages = split_lines(result.err);
    // The messages stand in the order expected on the error stream, with the summary of counts
    // last. The first one lists the robot's device names, so a change to that device set has to be
    // carried over here.
    const std::vector<std::string> expected = {
        "pucksim: wb_robot_get_device(\"no such device\"): the robot has no device of that name "
        "(it has 'left wheel motor', 'left wheel sensor', 'right wheel motor', 'right wheel "
        "sensor', 'ps0', 'ps1', 'ps2', 'ps3', 'ps4', 'ps5', 'ps6', 'ps7', 'ls0', 'ls1', 'ls2', "
        "'ls3', 'ls4', 'ls5', 'ls6', 'ls7', 'camera', 'led0', 'led1', 'led2', 'led3', 'led4', "
        "'led5', 'led6', 'led7', 'led8', 'led9', 'accelerometer', 'gyro', 'receiver', "
        "'emitter', 'speaker', 'gps', 'comp1', 'gs0', 'gs1', 'gs2'); returning 0",
        "pucksim: wb_motor_set_velocity(): invalid device tag 0; call ignored",
        "pucksim: wb_motor_set_velocity(): 'ls0' is a light sensor, not a motor; call ignored",
        "pucksim: wb_light_sensor_get_value(): 'left wheel motor' is a motor, not a light "
        "sensor; returning NaN",
        "pucksim: wb_light_sensor_get_value(): 'ls0' is not enabled (call "
        "wb_light_sensor_enable() first); returning NaN",
        "pucksim: wb_gps_get_values(): invalid device tag 0; returning NaN",
        "pucksim: wb_position_sensor_get_value(): no device has tag 999; returning NaN",
        "pucksim: wb_motor_set_velocity(): 'left wheel motor': the requested velocity 7 rad/s "
        "exceeds the maximum of 6.28 rad/s; limited to it (said once per motor)",
        "pucksim: wb_motor_set_velocity(): 'right wheel motor': the requested velocity -6.5 "
        "rad/s exceeds the maximum of 6.28 rad/s; limited to it (said once per motor)",
        // Every time counts, though each is said once: the tag 0 twice, the left motor's
        // velocity above the limit twice.
        "pucksim: warnings: velocity above the limit x3, unknown device name x1, no device of "
        "the tag x4, device of another kind x2, sensor not enabled x1",
    };
    // Comparing the whole list makes a repeated message fail just as a missing one does. The left
    // motor goes over the limit with 7 and again with -9, but a message is due for the 7 alone.
    EXPECT_EQ(messages, expected);
    // The record keeps what the controller asked for, not the limited value.
    const auto lines = record();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "wb_motor_set_velocity \"left wheel motor\" 7"),
              lines.end());
    // The second excess of the left motor gets no message of its own, so the record is where the
    // asked value can still be seen.
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "wb_motor_set_velocity \"left wheel motor\" -9"),
        lines.end());
    // Tag 0 belongs to no device, so there is no name to print and the record shows the bare tag.
    // The call is recorded although it was ignored.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "wb_motor_set_velocity 0 1"), lines.end());
}

TEST_F(Api, TimeAdvancesByEachStepAndTheRunEndsAfterTheLastRow) {
    // Three rows at 32 ms a step give the times 0.032, 0.064 and 0.096; the fourth step finds no
    // row and ends the loop. The reading 2047.5 comes through without being rounded to a whole
    // number.
    const auto result = probe("loop", "ls0\n4095\n0\n2047.5\n");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out,
              "step 1 at 0.032 reads 4095\n"
              "step 2 at 0.064 reads 0\n"
              "step 3 at 0.096 reads 2047.5\n"
              "ended after 3 steps\n");
}

TEST_F(Api, AFileWithoutRowsEndsTheRunAtTheFirstStep) {
    // The line starting with # is skipped and ls0 is taken as the header, which leaves no rows.
    // The first step then ends the run, and the controller still reaches its cleanup.
    const auto result = probe("loop", "# nothing recorded\nls0\n");
    EXPECT_EQ(result.out, "ended after 0 steps\n");
    EXPECT_EQ(record().back(), "wb_robot_cleanup");
}

TEST_F(Api, ADurationCutsAReplayShort) {
    // 0.064 s holds two steps of 32 ms, so rows 3 and 4 are never replayed.
    const auto result = probe("loop", "ls0\n1\n2\n3\n4\n", {{"PUCKSIM_DURATION", "0.064"}});
    EXPECT_EQ(result.out,
              "step 1 at 0.032 reads 1\nstep 2 at 0.064 reads 2\nended after 2 steps\n");
}

TEST_F(Api, MalformedInputStopsTheProgramAsItLoadsWithStatusTwo) {
    const struct {
        const char* replay;
        std::map<std::string, std::string> environment;
        const char* message;
    } cases[] = {
        {"ls0, lamp\n1, 2\n", {}, "replay.csv', line 1, column 2: unknown device 'lamp'"},
        {"ls0\n1\n2, 3\n", {}, "replay.csv', line 3: expected 1 values"},
        {"ls0\nabc\n", {}, "replay.csv', line 2, column 1: expected a number"},
        {"ls0\n1\n", {{"PUCKSIM_DURATION", "soon"}}, "PUCKSIM_DURATION='soon'"},
        {"ls0\n1\n",
         {{"PUCKSIM_RECORD", "/nonexistent/record.txt"}},
         "record file '/nonexistent/record.txt' (PUCKSIM_RECORD): cannot be written"},
    };
    for (const auto& c : cases) {
        const auto result = probe("loop", c.replay, c.environment);
        EXPECT_EQ(result.exitStatus, 2) << c.message;
        // Empty output shows that the loop scenario did not get as far as printing its first step
        // or its closing line.
        EXPECT_EQ(result.out, "") << c.message;
        // One line exactly: the error must not bring further messages in its wake.
        EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

TEST_F(Api, InterruptEndsTheRunAtTheNextStepAndTheProgramFinishes) {
    std::string replay = "ls0\n";
    // Far more rows than the program can print before the interrupt is due, so the end of the
    // replay cannot be mistaken for the effect of the signal.
    for (int i = 0; i < 100000; ++i) {
        replay += "1\n";
    }
    write_file(dir_ / "replay.csv", replay);
    // Built by hand because probe() offers no way to set interruptAfterBytes; the paths match
    // those of probe(), so record() still works.
    ProgramRun run{bin_dir() / "api_probe",
                   {"loop"},
                   dir_.path(),
                   {{"PUCKSIM_REPLAY", (dir_ / "replay.csv").string()},
                    {"PUCKSIM_RECORD", (dir_ / "record.txt").string()}}};
    // A line such as "step 1 at 0.032 reads 1" takes 24 bytes with its line end, so 200 bytes come
    // after about eight steps, when the loop is well under way.
    run.interruptAfterBytes = 200;
    const auto result = run_program(run);
    EXPECT_EQ(result.exitStatus, 0);
    const auto lines = split_lines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("ended after ")) << lines.back();
    // A run to the end would print 100001 lines: one for each row and the closing one.
    EXPECT_LT(lines.size(), 100000u);
    const auto calls = record();
    EXPECT_EQ(calls.back(), "wb_robot_cleanup");
    // The interrupt reaches the controller as an ordinary end of the run: a step that returns -1,
    // followed by the cleanup it makes itself.
    EXPECT_EQ(calls[calls.size() - 2], "wb_robot_step 32 -> -1");
}

TEST_F(Api, TheRecordIsCompleteWhenTheProgramExitsWithoutCleanup) {
    const auto result = probe("exit_early", "ls0\n1\n");
    EXPECT_EQ(result.exitStatus, 0);
    const auto calls = record();
    // The exact count shows that no tail of the record was lost in a buffer at exit. The last line
    // is a sensor reading and not wb_robot_cleanup, which confirms that the scenario left without
    // it.
    ASSERT_EQ(calls.size(), 3003u);
    EXPECT_EQ(calls.back(), "wb_light_sensor_get_value \"ls0\" -> nan");
}

TEST_F(Api, AStopSignalOnceTheRunIsLoadedEndsItAtTheFirstStep) {
    // Two rows are waiting, so the signal and not the end of the replay must be what makes the
    // first step return -1.
    const auto result = probe("stopped_first", "ls0\n1\n2\n");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "ended after 0 steps\n");
    const auto calls = record();
    // Guards the index calls.size() - 2 below, which would wrap round on a shorter record.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "wb_robot_step 32 -> -1");
    EXPECT_EQ(calls.back(), "wb_robot_cleanup");
}

TEST_F(Api, AReplayThroughAPipeIsReplayedAsFromAFile) {
    const std::string replay = "# three steps\nls0\n4095\n0\n2047.5\n";
    // The file run supplies the expected output for the pipe run. It has to come first only in so
    // far as its result is compared below; the two use different replay paths.
    const auto fromFile = probe("loop", replay);
    const auto fifo = dir_ / "replay.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ProgramRun run{bin_dir() / "api_probe", {"loop"}, dir_.path(), {{"PUCKSIM_REPLAY", fifo}}};
    // A pipe needs both ends open, so the replay can be written only once the program is running
    // and reading. The helper gets the pid along with the path for opening the writing end.
    run.whileRunning = [&](int pid) {
        const int fd = testing_support::open_fifo_for_writing(fifo, pid);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, replay.data(), replay.size()), static_cast<ssize_t>(replay.size()));
        // Closing the last writing end gives the reader its end of file; with it left open the
        // program would wait for more rows.
        close(fd);
    };
    const auto fromPipe = run_program(run);
    EXPECT_EQ(fromPipe.exitStatus, 0) << fromPipe.err;
    EXPECT_EQ(fromPipe.out, fromFile.out);
    // "ended after 3 steps" and its line end are 20 characters, so this holds only if the output
    // finishes with them. It also rules out that the two outputs agree by being wrong alike.
    EXPECT_EQ(fromPipe.out.rfind("ended after 3 steps"), fromPipe.out.size() - 20);
}

// The record and the track are side files: a run goes on without one that fails, and
// says so by its exit status, as for a lost log.
TEST(SideFiles, AFailedWriteIsNamedAndEndsTheProgramWithStatusOne) {
    // The expected system error is the one that Linux gives for a write to /dev/full, a device
    // that opens normally and then fails writes for want of space.
    const std::string noSpace =
        "cannot be written: No space left on device; the run goes on "
        "without it, and ends with status 1\n";
    const struct {
        const char* what;
        const char* scenario;
        // False for the track case, which runs without a replay and is ended by PUCKSIM_DURATION
        // instead: 0.32 s, or ten steps.
        bool replay;
        std::map<std::string, std::string> environment;
        std::string message;
    } cases[] = {
        {"a record, through cleanup",
         "loop",
         true,
         {{"PUCKSIM_RECORD", "/dev/full"}},
         "pucksim: record file '/dev/full' (PUCKSIM_RECORD): " + noSpace},
        {"a record, at an exit without cleanup",
         "exit_early",
         true,
         {{"PUCKSIM_RECORD", "/dev/full"}},
         "pucksim: record file '/dev/full' (PUCKSIM_RECORD): " + noSpace},
        {"a track",
         "loop",
         false,
         {{"PUCKSIM_TRACK", "/dev/full"}, {"PUCKSIM_DURATION", "0.32"}},
         "pucksim: track file '/dev/full' (PUCKSIM_TRACK): " + noSpace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "replay.csv", "ls0\n1\n2\n");
        ProgramRun run{bin_dir() / "api_probe", {c.scenario}, dir.path(), c.environment};
        if (c.replay) {
            // A relative path is enough, because the program runs in dir, where the replay was
            // just written.
            run.environment["PUCKSIM_REPLAY"] = "replay.csv";
        }
        const auto failed = run_program(run);
        // The same run is repeated without its side file to serve as the yardstick. Whatever else
        // the program prints is then in both runs, and the failed one may differ only by its
        // message and status.
        run.environment.erase("PUCKSIM_RECORD");
        run.environment.erase("PUCKSIM_TRACK");
        const auto good = run_program(run);
        EXPECT_EQ(good.exitStatus, 0);
        EXPECT_EQ(failed.exitStatus, 1);
        // The message has to come after all other error output, and once only, even though many
        // writes to the file could fail.
        EXPECT_EQ(failed.err, good.err + c.message);
        EXPECT_EQ(failed.out, good.out);
    }
}

// A controller that crashes keeps every call and every pose up to the crash, although
// a run this short has flushed nothing before it.
TEST(SideFiles, AControllerThatCrashesKeepsItsWholeRecordAndTrack) {
    // The signal number travels to the crash scenario as text, and the loop covers five signals
    // whose default action ends the process with a core dump.
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        TempDir dir;
        const auto result = run_program(
            ProgramRun{bin_dir() / "api_probe",
                       {"crash", std::to_string(signal)},
                       dir.path(),
                       {{"PUCKSIM_RECORD", "calls.txt"}, {"PUCKSIM_TRACK", "track.csv"}}});
        // The sanitizers' own handler may end it with a status instead of the signal.
        EXPECT_TRUE(result.signal == signal || result.exitStatus > 0)
            << result.exitStatus << " " << result.err;
        const auto calls = split_lines(read_file(dir / "calls.txt"));
        // Three calls of set-up, then a step and a reading for each of 100 steps: 203 lines.
        ASSERT_EQ(calls.size(), 3u + 2 * 100) << read_file(dir / "calls.txt");
        EXPECT_EQ(calls[2], "wb_light_sensor_enable \"ls0\" 32");
        EXPECT_EQ(calls[calls.size() - 2], "wb_robot_step 32 -> 0");
        EXPECT_TRUE(calls.back().starts_with("wb_light_sensor_get_value \"ls0\" -> "))
            << calls.back();
        const auto track = split_lines(read_file(dir / "track.csv"));
        // Two heading lines, the pose at the start and one pose for each of 100 steps: 103 lines.
        // The last is at 100 times 0.032 s, which is 3.2.
        ASSERT_EQ(track.size(), 2u + 1 + 100);
        EXPECT_TRUE(track.back().starts_with("3.2,")) << track.back();
    }
}

// What SIGKILL cannot let the program write: in a realtime run, no more than the last
// second of the record and the track.
TEST(SideFiles, AKilledRealtimeRunHasWrittenItsRecordAndTrackAlready) {
    TempDir dir;
    // The 60 s of the run outlast the 20 s for which the test waits at most, so the program is
    // still busy when it is killed.
    ProgramRun run{bin_dir() / "api_probe",
                   {"loop"},
                   dir.path(),
                   {{"PUCKSIM_REALTIME", "1"},
                    {"PUCKSIM_DURATION", "60"},
                    {"PUCKSIM_RECORD", "calls.txt"},
                    {"PUCKSIM_TRACK", "track.csv"}}};
    run.whileRunning = [&](int pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits for a track with two heading lines, the start pose and one step, and for a record
        // of six calls. Reading the files while the program lives is what proves that they were
        // written before the kill.
        while (std::chrono::steady_clock::now() < deadline &&
               (split_lines(read_file(dir / "track.csv")).size() < 4 ||
                split_lines(read_file(dir / "calls.txt")).size() < 6)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Sent even when the deadline has passed, so the run ends in either case; files that are
        // too short are then caught by the assertions below.
        kill(pid, SIGKILL);
    };
    const auto result = run_program(run);
    EXPECT_EQ(result.signal, SIGKILL);
    const auto track = split_lines(read_file(dir / "track.csv"));
    ASSERT_GE(track.size(), 4u);
    EXPECT_EQ(track[1], "time,x,y,z,heading");
    EXPECT_TRUE(track[2].starts_with("0,")) << track[2];
    const auto calls = split_lines(read_file(dir / "calls.txt"));
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0], "wb_robot_init -> 1");
    EXPECT_EQ(calls[3], "wb_robot_step 32 -> 0");
}

}  // namespace
