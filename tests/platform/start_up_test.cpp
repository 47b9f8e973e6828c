// What a real controller leaves when its run is refused or stopped before it begins:
// one message, the exit status, and the files of the previous run exactly as they were,
// although the controller empties its log first thing in main.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "run_program.hpp"

namespace {

using testing_support::bin_dir;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::TempDir;
using testing_support::write_file;

// Runs the vehicle_divisive controller as a separate process in a prepared directory and compares
// that directory before and after, to pin what a refused, interrupted or accepted start leaves
// behind. A StartUpCase describes one run, run_divisive turns it into files, FIFOs and environment
// variables, and contents takes the snapshots that are compared. The fixture makes one good log
// for the whole suite and lays it out beside a record and a track. Both tests walk a table of
// cases in one directory, so each turn first restores those files and removes the inputs of the
// turn before. Inputs that run_divisive adds after the snapshot are struck out before the
// comparison.
const char* const logName = "Tavrel_Test_5a.m";

// How the replay text of a case reaches the controller.
enum class Delivery {
    none,        // no replay: the physics world runs
    file,        // replay.csv
    fifo,        // replay.fifo, written once the controller has opened it
    world_fifo,  // the world through world.fifo, written once the controller has opened it
};

// The default of every member lets a case state just what it needs through designated
// initializers, which must follow the order of declaration here.
struct StartUpCase {
    const char* what = "";
    std::map<std::string, std::string> environment = {};
    Delivery delivery = Delivery::none;
    // Read for the deliveries file and fifo; with the other two it is ignored.
    std::string replay = "";
    std::string world = "";    // when not empty, written to world.wbt, which PUCKSIM_WORLD names
    // 0 sends none. It has an effect with the two FIFO deliveries alone, because the writer in
    // run_divisive is what sends it.
    int signal = 0;            // sent while the controller reads its FIFO
    bool writerWaits = false;  // the FIFO's writer sends nothing until the controller ends
    // The whole of standard error without its final newline, which the test adds.
    std::string message = "";
    // 2 is the status of a refusal; a case stopped by a signal gives 128 plus the signal's number
    // instead.
    int exitStatus = 2;
};

// Lays out the inputs of c in dir, starts the controller there and hands back its output and exit
// status without judging them. The FIFO writer holds c by reference, so c must live until
// run_program returns; a table entry, a local and a temporary in the call all do.
ProgramResult run_divisive(const std::filesystem::path& dir, const StartUpCase& c) {
    ProgramRun run{bin_dir() / "vehicle_divisive", {}, dir, c.environment};
    // A world meant for the pipe is kept out of world.wbt, since its text is sent further down.
    if (!c.world.empty() && c.delivery != Delivery::world_fifo) {
        write_file(dir / "world.wbt", c.world);
        // The relative name works because the controller runs in dir. Its messages quote the name
        // as given, so the expected texts need no temporary path.
        run.environment["PUCKSIM_WORLD"] = "world.wbt";
    }
    if (c.delivery == Delivery::file) {
        write_file(dir / "replay.csv", c.replay);
        run.environment["PUCKSIM_REPLAY"] = "replay.csv";
    }
    if (c.delivery == Delivery::fifo || c.delivery == Delivery::world_fifo) {
        const bool world = c.delivery == Delivery::world_fifo;
        const auto fifo = dir / (world ? "world.fifo" : "replay.fifo");
        // An expectation and not an assertion, because gtest's fatal macros need a function
        // returning void. mkfifo also fails on a name that exists, so the FIFO of an earlier case
        // has to be gone by now.
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // A FIFO is named by its full path, and the expected messages build the same path from
        // dir_.
        run.environment[world ? "PUCKSIM_WORLD" : "PUCKSIM_REPLAY"] = fifo.string();
        // fifo and world are copied into the writer because they go out of scope at the end of
        // this block, before run_program calls it.
        run.whileRunning = [fifo, world, &c](int pid) {
            // The controller's pid goes along so that the open can give up when there is no reader
            // left. A negative descriptor ends the writer here.
            const int fd = testing_support::open_fifo_for_writing(fifo, pid);
            ASSERT_GE(fd, 0) << "the controller ended before it read its FIFO";
            // Sent before a byte of text, while the controller has its input open and cannot have
            // reached the end of it, so the signal falls into the loading.
            if (c.signal != 0) {
                kill(pid, c.signal);
            }
            if (c.writerWaits) {
                // Loading must end on the signal alone: a minute is beyond any doubt.
                siginfo_t ended{};
                // 6000 turns of 10 ms make the minute. ended starts zeroed and si_pid stays 0
                // while the child runs, so the loop stops at the first turn that finds it ended.
                for (int i = 0; i < 6000 && ended.si_pid != pid; ++i) {
                    // WNOHANG returns at once if the child still runs. WNOWAIT leaves an ended
                    // child waitable, so its exit status can still be collected after this;
                    // without the flag this call would use it up.
                    waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT);
                    usleep(10000);
                }
                EXPECT_EQ(ended.si_pid, pid) << "loading did not end on the signal";
                // Closed after the wait, as an earlier close would give the reader an end of file
                // and loading could end on that instead of on the signal.
                close(fd);
                return;
            }
            const std::string& text = world ? c.world : c.replay;
            // The FIFO texts of the table are a few hundred bytes at most, well within a pipe's
            // buffer, so one write takes them whole. The size is cast to signed because write
            // returns -1 on failure.
            EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            // The reader sees its end of file once this descriptor is closed.
            close(fd);
        };
    }
    return run_program(run);
}

// A directory as a map from file name to content, so that comparing two of them finds a file
// added, removed or changed. It does not descend into subdirectories.
std::map<std::string, std::string> contents(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Anything but a regular file gets a fixed mark in place of its content: opening a FIFO
        // that has no writer would block the test.
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? read_file(entry.path()) : "(not a file)";
    }
    return files;
}

// Holds the state a previous run leaves. The log is made once for the suite by a real run, the
// directory once for each test, and the files in it are rewritten for each case.
class StartUp : public ::testing::Test {
  protected:
    // A good log of a short replayed run, as the previous run left it.
    static void SetUpTestSuite() {
        TempDir dir;
        // Two rows of replay are enough for a log. run_divisive does not look at the case's
        // exitStatus, so the assertion below does the checking.
        const auto result = run_divisive(dir.path(), {.what = "a good run",
                                                      .delivery = Delivery::file,
                                                      .replay = "ls0, ls7\n100, 4000\n200, 3000\n",
                                                      .exitStatus = 0});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        goodLog_ = read_file(dir / logName);
        // The closing bracket shows that the log was written to its end, so the later comparisons
        // do not start from an empty or half-written file.
        ASSERT_NE(goodLog_.find("];"), std::string::npos);
    }

    // The directory of a previous run: its log, record and track.
    void SetUp() override {
        // gtest calls SetUp once before a test; the tests call it again for each case, to put back
        // whatever the case before has changed.
        write_file(dir_ / logName, goodLog_);
        write_file(dir_ / "calls.txt", "wb_robot_init -> 1\n");
        write_file(dir_ / "track.csv", "time,x,y,z,heading\n0,0,0,0,0\n");
    }

    // Static because SetUpTestSuite runs before there is a fixture object to keep it in.
    static std::string goodLog_;
    TempDir dir_;
};

std::string StartUp::goodLog_;

// Goes through the refusals and early signals one by one. Each must give exactly its message on
// standard error, its exit status, nothing on standard output and an unchanged directory.
TEST_F(StartUp, ARefusedInputOrAnEarlySignalLeavesThePreviousRunAsItWas) {
    const std::string durationRange = "simulated seconds from 0 to 1000000000";
    // 301 digits, which as 1e300 still fits a double, so it is the range of the setting that
    // refuses it. The message quotes the first 40 bytes and gives the full length.
    const std::string longDuration = "1" + std::string(300, '0');
    const std::string record = "calls.txt";
    const std::string worldHeader = "#VRML_SIM R2023b utf8\n";
    // Cases that name calls.txt or track.csv would show a file emptied before the refusal, and
    // new-calls.txt one created before it. World messages count columns in characters: in "E-puck
    // { translation 1e400" the number starts at column 22. Replay messages count fields, so the
    // second name of a header is column 2 although it starts at its sixth byte. SIGTERM gives
    // status 143 and SIGINT 130. The FIFO cases take their paths from dir_, so the table has to be
    // built inside the test.
    const StartUpCase cases[] = {
        // Settings.
        {.what = "a duration that is no number",
         .environment = {{"PUCKSIM_DURATION", "abc"}},
         .message = "pucksim: PUCKSIM_DURATION='abc': expected a number of " + durationRange},
        {.what = "a duration of 301 digits",
         .environment = {{"PUCKSIM_DURATION", longDuration}},
         .message = "pucksim: PUCKSIM_DURATION='" + longDuration.substr(0, 40) +
                    "...' (301 bytes): out of range; expected " + durationRange},
        {.what = "a duration beyond the longest",
         .environment = {{"PUCKSIM_DURATION", "1e10"}, {"PUCKSIM_TRACK", "track.csv"}},
         .message = "pucksim: PUCKSIM_DURATION='1e10': out of range; expected " + durationRange},
        {.what = "a hexadecimal seed",
         .environment = {{"PUCKSIM_SEED", "0x10"}},
         .message = "pucksim: PUCKSIM_SEED='0x10': expected a whole number"},
        {.what = "a seed beyond 64 bits",
         .environment = {{"PUCKSIM_SEED", "99999999999999999999"}},
         .message = "pucksim: PUCKSIM_SEED='99999999999999999999': out of range; expected a "
                    "whole number from -9223372036854775808 to 9223372036854775807"},
        {.what = "a realtime flag that is neither 0 nor 1",
         .environment = {{"PUCKSIM_REALTIME", "yes"}},
         .message = "pucksim: PUCKSIM_REALTIME='yes': expected 1 or 0"},
        {.what = "a record that cannot be written",
         .environment = {{"PUCKSIM_RECORD", "/nonexistent/calls.txt"}},
         .message = "pucksim: record file '/nonexistent/calls.txt' (PUCKSIM_RECORD): cannot be "
                    "written: No such file or directory"},
        {.what = "a track that cannot be written",
         .environment = {{"PUCKSIM_RECORD", record}, {"PUCKSIM_TRACK", "/nonexistent/t.csv"}},
         .message = "pucksim: track file '/nonexistent/t.csv' (PUCKSIM_TRACK): cannot be "
                    "written: No such file or directory"},
        {.what = "a robot the world does not hold",
         .environment = {{"PUCKSIM_RECORD", record},
                         {"PUCKSIM_TRACK", "track.csv"},
                         {"PUCKSIM_ROBOT", "nobody"}},
         .message = "pucksim: PUCKSIM_ROBOT='nobody': world file '<built-in default world>' has "
                    "no robot of that name; expected one of \"e-puck\""},
        // World files.
        {.what = "a world that is not there",
         .environment = {{"PUCKSIM_RECORD", record}, {"PUCKSIM_WORLD", "/nonexistent/w.wbt"}},
         .message = "pucksim: world file '/nonexistent/w.wbt': cannot be read: No such file or "
                    "directory"},
        {.what = "a directory as the world",
         .environment = {{"PUCKSIM_RECORD", record}, {"PUCKSIM_WORLD", "."}},
         .message = "pucksim: world file '.': is a directory; expected a world file"},
        {.what = "the program's own memory as the world",
         .environment = {{"PUCKSIM_RECORD", record}, {"PUCKSIM_WORLD", "/proc/self/mem"}},
         .message = "pucksim: world file '/proc/self/mem': cannot be read: Input/output error"},
        {.what = "a world without end",
         .environment = {{"PUCKSIM_RECORD", record}, {"PUCKSIM_WORLD", "/dev/zero"}},
         .message = "pucksim: world file '/dev/zero': goes on beyond the limit of 8388608 bytes "
                    "(8 MiB) for a world file"},
        {.what = "a world file beyond the limit",
         .environment = {{"PUCKSIM_RECORD", record}},
         .world = worldHeader + std::string(8 << 20, ' '),
         .message = "pucksim: world file 'world.wbt': is 8388630 bytes, beyond the limit of "
                    "8388608 bytes (8 MiB) for a world file"},
        {.what = "a basic time step of 24 days",
         .environment = {{"PUCKSIM_RECORD", record}, {"PUCKSIM_TRACK", "track.csv"}},
         .world = worldHeader + "WorldInfo { basicTimeStep 2147483647 } E-puck { }\n",
         .message = "pucksim: world file 'world.wbt', line 2, column 27: WorldInfo.basicTimeStep "
                    "2147483647: out of range; expected a whole number of milliseconds from 1 to "
                    "1000"},
        {.what = "a place beyond a double",
         .environment = {{"PUCKSIM_RECORD", record}},
         .world = worldHeader + "E-puck { translation 1e400 0 0 }\n",
         .message = "pucksim: world file 'world.wbt', line 2, column 22: the number '1e400' is out "
                    "of range, beyond the largest double; expected a finite number"},
        {.what = "a place at infinity",
         .environment = {{"PUCKSIM_RECORD", record}},
         .world = worldHeader + "E-puck { translation 0 -inf 0 }\n",
         .message = "pucksim: world file 'world.wbt', line 2, column 24: '-inf' is not a finite "
                    "number; expected a finite number"},
        {.what = "a GPS named as a light sensor",
         .environment = {{"PUCKSIM_RECORD", record}},
         .world = worldHeader + "E-puck { turretSlot [ GPS { name \"ls0\" } ] }\n",
         .message = "pucksim: world file 'world.wbt', line 2, column 34: GPS.name \"ls0\": the "
                    "robot has a device of that name already (its light sensor ls0); expected a "
                    "name no other device of the robot has"},
        {.what = "a robot asked for by a name of 300 bytes",
         .environment = {{"PUCKSIM_ROBOT", std::string(300, 'r')}},
         .message = "pucksim: PUCKSIM_ROBOT='" + std::string(40, 'r') +
                    "...' (300 bytes): world file '<built-in default world>' has no robot of "
                    "that name; expected one of \"e-puck\""},
        {.what = "a world through a pipe, bad on its last line",
         .environment = {{"PUCKSIM_RECORD", record}},
         .delivery = Delivery::world_fifo,
         .world = worldHeader + "E-puck { }\nPointLight { intensity -1 }\n",
         .message = "pucksim: world file '" + (dir_ / "world.fifo").string() +
                    "', line 3, column 24: PointLight.intensity: expected an intensity from 0 to "
                    "1000000"},
        {.what = "SIGTERM while waiting for a world through a pipe",
         .environment = {{"PUCKSIM_RECORD", record}},
         .delivery = Delivery::world_fifo,
         .signal = SIGTERM,
         .writerWaits = true,
         .message = "pucksim: SIGTERM while the run was being loaded: stopped before the first "
                    "step, nothing written",
         .exitStatus = 128 + SIGTERM},
        // Replays.
        {.what = "a replay that is not there",
         .environment = {{"PUCKSIM_RECORD", record}, {"PUCKSIM_REPLAY", "missing.csv"}},
         .message =
             "pucksim: replay file 'missing.csv': cannot be read: No such file or directory"},
        {.what = "a directory as the replay",
         .environment = {{"PUCKSIM_RECORD", record}, {"PUCKSIM_REPLAY", "."}},
         .message = "pucksim: replay file '.': is a directory; expected a file of rows"},
        {.what = "the program's own memory as the replay",
         .environment = {{"PUCKSIM_RECORD", record}, {"PUCKSIM_REPLAY", "/proc/self/mem"}},
         .message = "pucksim: replay file '/proc/self/mem': cannot be read: Input/output error"},
        {.what = "a replay value that is no number",
         .environment = {{"PUCKSIM_RECORD", record}},
         .delivery = Delivery::file,
         .replay = "ls0\n1\nabc\n",
         .message = "pucksim: replay file 'replay.csv', line 3, column 1: expected a number "
                    "(C-locale decimal, nan, inf or -inf), found 'abc'"},
        {.what = "a replay value beyond the largest double",
         .environment = {{"PUCKSIM_RECORD", record}},
         .delivery = Delivery::file,
         .replay = "ls0\n1e400\n",
         .message = "pucksim: replay file 'replay.csv', line 2, column 1: the value '1e400' is "
                    "out of range, beyond the largest double; write inf or -inf for an infinite "
                    "reading"},
        {.what = "a byte-order mark inside the header",
         .environment = {{"PUCKSIM_RECORD", record}},
         .delivery = Delivery::file,
         .replay = "ls0, \xef\xbb\xbfls7\n1, 2\n",
         .message = "pucksim: replay file 'replay.csv', line 1, column 2: unknown device "
                    "'\\xef\\xbb\\xbfls7'; expected one of the robot's sensors: 'left wheel "
                    "sensor' 'right wheel sensor' 'ps0' 'ps1' 'ps2' 'ps3' 'ps4' 'ps5' 'ps6' 'ps7' "
                    "'ls0' 'ls1' 'ls2' 'ls3' 'ls4' 'ls5' 'ls6' 'ls7' 'accelerometer' 'gyro' 'gps' "
                    "'comp1' 'gs0' 'gs1' 'gs2'"},
        {.what = "a replay line beyond the limit, quoted as an excerpt",
         .environment = {{"PUCKSIM_RECORD", record}},
         .delivery = Delivery::file,
         .replay = "ls0\n" + std::string(100000, ',') + "\n",
         .message = "pucksim: replay file 'replay.csv', line 2: longer than the limit of 65536 "
                    "bytes for a replay line"},
        {.what = "a replay through a pipe, bad on its last line",
         .environment = {{"PUCKSIM_RECORD", record}},
         .delivery = Delivery::fifo,
         .replay = "ls0\n1\n2\n" + std::string(200, 'x') + "\n",
         .message = "pucksim: replay file '" + (dir_ / "replay.fifo").string() +
                    "', line 4, column 1: expected a number (C-locale decimal, nan, inf or "
                    "-inf), found '" +
                    std::string(40, 'x') + "...' (200 bytes)"},
        // Early signals: while the replay is being read, before the controller starts.
        {.what = "SIGTERM while loading",
         .environment = {{"PUCKSIM_RECORD", record}},
         .delivery = Delivery::fifo,
         .replay = "ls0\n1\n2\n",
         .signal = SIGTERM,
         .message = "pucksim: SIGTERM while the run was being loaded: stopped before the first "
                    "step, nothing written",
         .exitStatus = 128 + SIGTERM},
        {.what = "SIGINT while loading, with a record not yet there",
         .environment = {{"PUCKSIM_RECORD", "new-calls.txt"}},
         .delivery = Delivery::fifo,
         .replay = "ls0\n1\n2\n",
         .signal = SIGINT,
         .message = "pucksim: SIGINT while the run was being loaded: stopped before the first "
                    "step, nothing written",
         .exitStatus = 128 + SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // The inputs of the case before must go before the snapshot. They are struck from the
        // later one, so a leftover would appear in before alone and fail the comparison.
        std::filesystem::remove(dir_ / "replay.fifo");
        std::filesystem::remove(dir_ / "replay.csv");
        std::filesystem::remove(dir_ / "world.wbt");
        std::filesystem::remove(dir_ / "world.fifo");
        // Taken before run_divisive writes the inputs of this case, so it holds nothing but the
        // previous run's files.
        const auto before = contents(dir_.path());
        const auto result = run_divisive(dir_.path(), c);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        // Equality and not a search: a second message or a stray warning fails the case too.
        EXPECT_EQ(result.err, c.message + "\n");
        EXPECT_EQ(result.out, "");
        auto after = contents(dir_.path());
        // Erasing a name that is not there does nothing, so the same four lines serve all kinds of
        // delivery.
        after.erase("replay.fifo");
        after.erase("replay.csv");
        after.erase("world.wbt");
        after.erase("world.fifo");
        // Checks that no file was emptied, altered, added or removed, whether or not the case
        // named it in a setting.
        EXPECT_EQ(after, before);
    }
}

// A start given where the body cannot stand is refused before the first step, in the words
// the runner's --start has; a start that is clear begins the run there.
TEST_F(StartUp, AStartWhereTheBodyCannotStandIsRefusedAndAClearOneIsTaken) {
    const std::string enu =
        "#VRML_SIM R2023b utf8\n"
        "RectangleArena { floorSize 1 1 }\n"
        "WoodenBox { translation 0.3 0 0.05 size 0.1 0.1 0.1 }\n"
        "PointLight { location -0.3 0.3 0.3 }\n"
        "E-puck { controller \"vehicle_divisive\" }\n"
        "E-puck { name \"parked\" translation -0.3 -0.3 0 }\n";
    // y up: the start's second number is z, and the box at z 0.3 lies at -0.3 on the plane.
    const std::string nue =
        "#VRML_SIM R2023b utf8\n"
        "WorldInfo { coordinateSystem \"NUE\" }\n"
        "RectangleArena { rotation 1 0 0 -1.5707963267948966 floorSize 1 1 }\n"
        "WoodenBox { translation 0.3 0.05 0.3 size 0.1 0.1 0.1 }\n"
        "E-puck { rotation 1 0 0 -1.5707963267948966 controller \"vehicle_divisive\" }\n";
    // The centre at y -0.49 is still on the floor, 1 cm from its edge at -0.5; it is the body that
    // reaches over. With no wall there, the refusal has to come from the floor itself.
    const std::string floor =
        "#VRML_SIM R2023b utf8\n"
        "Floor { size 1 1 }\n"
        "E-puck { controller \"vehicle_divisive\" }\n";
    // The refused rows fill the members by position, the accepted ones by name so that message can
    // stay empty.
    const struct {
        const char* what;
        std::string world;  // empty: the built-in world
        std::string start;
        // Goes to PUCKSIM_ROBOT when not empty. Running 'parked' turns the other e-puck, at the
        // origin, into the obstacle.
        std::string robot = "";
        std::string message = "";   // empty: the run goes ahead from the start
        std::string firstRow = "";  // of its track, then
    } cases[] = {
        {"inside a wall", enu, "0.49,0,0", "",
         "inside a wall of the RectangleArena (line 2) of world.wbt"},
        {"in a box", enu, "0.3,0.02,1", "", "inside the WoodenBox (line 3) of world.wbt"},
        {"off the floor", enu, "5,5,0", "", "off every floor of world.wbt"},
        {"over the edge of a floor without walls", floor, "0,-0.49,0", "",
         "over the edge of the floor of world.wbt"},
        {"on a light", enu, "-0.3,0.31,0", "", "under a point light of world.wbt"},
        {"on the other robot", enu, "-0.29,-0.3,0", "",
         "on the robot 'parked' (line 6) of world.wbt"},
        {"on the robot not run", enu, "0,0.01,0", "parked",
         "on the robot 'e-puck' (line 5) of world.wbt"},
        {"in a box of a y-up world", nue, "0.3,0.3,0", "",
         "inside the WoodenBox (line 4) of world.wbt"},
        {"in the built-in world's wall", "", "0.5,0,0", "",
         "inside a wall of the RectangleArena (line 16) of <built-in default world>"},
        {.what = "clear", .world = enu, .start = "0.2,0.2,0.5", .firstRow = "0,0.2,0.2,0,0.5"},
        {.what = "clear, where the box lies in the other frame",
         .world = nue,
         .start = "0.3,-0.3,0",
         .firstRow = "0,0.3,0,-0.3,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // The case with the built-in world writes no world.wbt, so the one before it must not stay
        // behind, and the snapshot must not hold it either.
        std::filesystem::remove(dir_ / "world.wbt");
        // The record and the track are set to the previous run's files, so a refusal that came
        // after opening them would be noticed. A tenth of a second keeps the accepted runs short.
        StartUpCase run{.environment = {{"PUCKSIM_START", c.start},
                                        {"PUCKSIM_DURATION", "0.1"},
                                        {"PUCKSIM_RECORD", "calls.txt"},
                                        {"PUCKSIM_TRACK", "track.csv"}},
                        .world = c.world};
        if (!c.robot.empty()) {
            run.environment["PUCKSIM_ROBOT"] = c.robot;
        }
        const auto before = contents(dir_.path());
        const auto result = run_divisive(dir_.path(), run);
        // An accepted start: the previous run's files are now meant to be replaced, so the
        // directory is not compared.
        if (c.message.empty()) {
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            const auto track = testing_support::split_lines(read_file(dir_ / "track.csv"));
            // Fatal, because the next line reads the third element and a shorter track has none.
            ASSERT_GE(track.size(), 3u);
            // Two lines come before the first row. The row is time, x, y, z and heading, so in the
            // y-up world the start 0.3,-0.3,0 appears as 0,0.3,0,-0.3,0, its second number in the
            // z place.
            EXPECT_EQ(track[2], c.firstRow);
            // A changed log shows that the controller really ran and wrote its own.
            EXPECT_NE(read_file(dir_ / logName), goodLog_);
            continue;
        }
        EXPECT_EQ(result.exitStatus, 2);
        // The setting is quoted as given, followed by the reason, which names the world's file and
        // mostly the line of the obstacle.
        EXPECT_EQ(result.err, "pucksim: PUCKSIM_START='" + c.start + "': " + c.message + "\n");
        EXPECT_EQ(result.out, "");
        auto after = contents(dir_.path());
        after.erase("world.wbt");
        EXPECT_EQ(after, before);
    }
}

}  // namespace
