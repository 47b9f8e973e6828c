// The pucksim runner end to end: real controllers in their shipped worlds, charts
// rendered by Octave, the arena picture, and the messages for what goes wrong.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "common/child_process.hpp"
#include "common/directory_lock.hpp"
#include "common/experiments.hpp"
#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using testing_support::runner;

bool non_empty_png(const fs::path& file) {
    return fs::exists(file) && fs::file_size(file) > 1000 && read_file(file).substr(1, 3) == "PNG";
}

// The runner, as a command line, with what every run here shares.
runner::Child runner_child(const std::vector<std::string>& arguments, const fs::path& directory) {
    runner::Child child;
    child.argv = {(bin_dir() / "pucksim-runner").string()};
    child.argv.insert(child.argv.end(), arguments.begin(), arguments.end());
    child.workingDirectory = directory;
    child.err = runner::Stream::capture;
    return child;
}

// The names of everything in `directory`, hidden files too.
std::set<std::string> names_in(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// `name` in the folder a run in `directory` makes its files in; empty while there is none.
fs::path work_file(const fs::path& directory, const std::string& name) {
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(directory, missing)) {
        if (entry.path().filename().string().starts_with(".pucksim-work.") &&
            fs::exists(entry.path() / name)) {
            return entry.path() / name;
        }
    }
    return {};
}

// The line of the summary that starts with `name`, without its name; empty when none does.
std::string summary_line(const std::string& out, const std::string& name) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(name + " ")) {
            return line.substr(line.find_first_not_of(' ', name.size()));
        }
    }
    return "";
}

// The child of `parent` running the program `name`; 0 when there is none (yet).
pid_t child_named(pid_t parent, const std::string& name) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // pid (comm) state ppid ...
        const auto close = text.rfind(')');
        if (close == std::string::npos ||
            text.substr(pid.size() + 2, close - pid.size() - 2) != name.substr(0, 15)) {
            continue;
        }
        char state = 0;
        int ppid = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
            return std::stoi(pid);
        }
    }
    return 0;
}

// Whether `pid` is still at work (a zombie nobody has reaped yet is not).
bool at_work(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Waits, for at most a minute, until `pid` has stopped; whether it did.
bool gone(pid_t pid) {
    for (int i = 0; i < 6000 && at_work(pid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !at_work(pid);
}

}  // namespace

namespace runner {
void PrintTo(const Experiment& e, std::ostream* os) {
    *os << e.controller;
}
}  // namespace runner

namespace {

// The figures a log draws: one per `figure` command, or the one its first plot opens.
int figures_drawn_by(const std::string& log) {
    const std::regex command(R"((^|\n)\s*figure\b)");
    const auto count = std::distance(std::sregex_iterator(log.begin(), log.end(), command),
                                     std::sregex_iterator());
    return std::max(1, static_cast<int>(count));
}

// One shipped experiment run by the runner, as a user runs it.
class ShippedRun : public ::testing::TestWithParam<runner::Experiment> {};

TEST_P(ShippedRun, RunsInItsWorldAndLeavesChartsArenaAndSummary) {
    const auto& e = GetParam();
    TempDir dir;
    const auto result = runner({"run", std::string(e.controller), "--out", "out"}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
    const fs::path out = dir / "out";
    const int figures = figures_drawn_by(read_file(out / std::string(e.log)));
    for (int n = 1; n <= figures; ++n) {
        const auto figure = out / ("figure" + std::to_string(n) + ".png");
        EXPECT_TRUE(non_empty_png(figure)) << figure;
        EXPECT_NE(result.out.find("figure" + std::to_string(n) + ".png"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(out / ("figure" + std::to_string(figures + 1) + ".png")));
    EXPECT_TRUE(non_empty_png(out / "arena.png"));
    EXPECT_GT(fs::file_size(out / "trace.txt"), 0u);
    for (const std::string_view file : {"trace.txt", "track.csv", "arena.png", e.log.data()}) {
        EXPECT_NE(result.out.find(file), std::string::npos) << file << " in\n" << result.out;
    }
    EXPECT_NE(result.out.find("control steps    1875"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("seed             0\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("stopped in step") != std::string::npos, e.stops_itself())
        << result.out;
    if (e.stops_itself()) {
        // x first, then the other axis of the floor (z in a y-up world), each in metres.
        const bool yUp = read_file(out / "track.csv").find(", frame ENU,") == std::string::npos;
        const std::regex where(std::string("with its centre at x -?[0-9]+\\.[0-9]{4} m, ") +
                               (yUp ? "z" : "y") + " -?[0-9]+\\.[0-9]{4} m");
        EXPECT_TRUE(std::regex_search(summary_line(result.out, "stop"), where)) << result.out;
    }
    EXPECT_TRUE(summary_line(result.out, "repeat")
                    .ends_with(" run " + std::string(e.controller) + " --seed 0"))
        << result.out;
    // The page stands alone: its chart library and data inside, nothing fetched.
    const std::string page = read_file(out / "index.html");
    EXPECT_NE(result.out.find("index.html"), std::string::npos);
    EXPECT_NE(page.find("uPlot"), std::string::npos);
    EXPECT_NE(page.find("\"rows\":"), std::string::npos);
    EXPECT_EQ(page.find("src=\"http"), std::string::npos);
    EXPECT_EQ(page.find("href=\"http"), std::string::npos);
    EXPECT_EQ(result.out.find("left from an earlier run"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Each, ShippedRun, ::testing::ValuesIn(runner::experiments()),
                         [](const auto& shipped) { return std::string(shipped.param.controller); });

TEST(Runner, AllRunsEveryExperimentIntoItsOwnDirectoryWithOneTable) {
    TempDir dir;
    const auto result = runner({"run", "--all", "--duration", "10", "--out", "all"}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    for (const auto& e : runner::experiments()) {
        const std::string controller(e.controller);
        EXPECT_TRUE(non_empty_png(dir / "all" / controller / "figure1.png")) << controller;
        EXPECT_NE(result.out.find(controller + " "), std::string::npos);
    }
    EXPECT_NE(result.out.find("RT factor"), std::string::npos);
}

// Only the run's own settings reach the controller: an inherited PUCKSIM_DURATION would
// cut the documented 60 s short, an inherited seed change the run.
TEST(Runner, PassesNoInheritedSettingOnAndShowsTheSeed) {
    TempDir dir;
    const struct {
        std::vector<std::string> arguments;
        const char* steps;
        const char* seed;
    } cases[] = {
        {{"run", "line_angle", "--no-png", "--out", "a"},
         "control steps    1875\n",
         "seed             0\n"},
        {{"run", "line_angle", "--no-png", "--out", "b", "--seed", "42", "--duration", "1"},
         "control steps    31\n",
         "seed             42\n"},
    };
    for (const auto& c : cases) {
        const auto result = run_program(ProgramRun{
            bin_dir() / "pucksim-runner",
            c.arguments,
            dir.path(),
            {{"PUCKSIM_DURATION", "2"}, {"PUCKSIM_SEED", "5"}, {"PUCKSIM_REPLAY", "none.csv"}}});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find(c.steps), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(c.seed), std::string::npos) << result.out;
    }
    // A drawn seed is the one shown, so that --seed with it repeats the run.
    const auto drawn =
        runner({"run", "line_angle", "--no-png", "--out", "c", "--seed", "-1"}, dir.path());
    ASSERT_EQ(drawn.exitStatus, 0) << drawn.err;
    const auto said = drawn.err.find("drew seed ");
    ASSERT_NE(said, std::string::npos) << drawn.err;
    const std::string seed = drawn.err.substr(said + 10, drawn.err.find(';', said) - said - 10);
    EXPECT_NE(drawn.out.find("seed             " + seed + "\n"), std::string::npos) << drawn.out;
}

// A second run into the same directory: the runner's own files are replaced, whatever
// else lies there is kept and named.
TEST(Runner, NamesWhatAnEarlierRunLeftAndDeletesNothing) {
    TempDir dir;
    ASSERT_EQ(runner({"run", "arc_ratio", "--out", "d", "--duration", "25"}, dir.path()).exitStatus,
              0);
    write_file(dir / "d" / "notes.txt", "mine\n");
    const auto again =
        runner({"run", "arc_estimate", "--out", "d", "--duration", "25"}, dir.path());
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    const auto from = again.out.find("left from an earlier run");
    const auto left = again.out.substr(from, again.out.find("\nopen ") - from);
    EXPECT_NE(left.find("d/figure2.png"), std::string::npos) << again.out;
    EXPECT_NE(left.find("d/notes.txt"), std::string::npos) << again.out;
    for (const char* made : {"figure1.png", "arena.png", "index.html", "Robot.m", "trace.txt"}) {
        EXPECT_EQ(left.find(std::string("d/") + made), std::string::npos) << made;
    }
    EXPECT_TRUE(non_empty_png(dir / "d" / "figure2.png"));
    EXPECT_EQ(read_file(dir / "d" / "notes.txt"), "mine\n");

    const auto pageOnly =
        runner({"run", "arc_estimate", "--out", "d", "--duration", "25", "--no-png"}, dir.path());
    ASSERT_EQ(pageOnly.exitStatus, 0) << pageOnly.err;
    const auto stale = pageOnly.out.substr(pageOnly.out.find("left from an earlier run"));
    for (const char* kept : {"figure1.png", "arena.png", "arena.m"}) {
        EXPECT_NE(stale.find(std::string("d/") + kept), std::string::npos) << kept;
    }
}

// Ctrl-C: the controller finishes its log, the runner still draws and sums up, then
// exits as a shell expects of an interrupted program.
TEST(Runner, AnInterruptedRunIsStillDrawnAndSummedUp) {
    TempDir dir;
    runner::Child child;
    child.argv = {(bin_dir() / "pucksim-runner").string(),
                  "run",
                  "vehicle_divisive",
                  "--realtime",
                  "--duration",
                  "30",
                  "--out",
                  "i"};
    child.workingDirectory = dir.path();
    child.err = runner::Stream::capture;
    bool sent = false;
    const auto finished = runner::run_child(child, [&](const runner::Progress& p) {
        if (!sent && p.wallSeconds > 1.0) {
            p.interrupt();
            sent = true;
        }
    });
    EXPECT_EQ(finished.exitStatus, 130) << finished.err;
    EXPECT_NE(finished.out.find("stop             interrupted after"), std::string::npos)
        << finished.out;
    const auto log = read_file(dir / "i" / "Tavrel_Test_5a.m");
    EXPECT_NE(log.find("hold off;"), std::string::npos) << "the log has its footer";
    EXPECT_TRUE(non_empty_png(dir / "i" / "figure1.png"));
    EXPECT_TRUE(fs::exists(dir / "i" / "index.html"));
    EXPECT_LT(split_lines(read_file(dir / "i" / "trace.txt")).size(), 300u);
}

// Two runs into one directory would interleave their logs and traces: the second is
// refused before it touches anything, and says which run to wait for.
TEST(Runner, ADirectoryInUseIsRefusedNamingTheRunThatHoldsIt) {
    TempDir dir;
    const fs::path busy = dir / "busy";
    const std::vector<std::string> first = {"run", "vehicle_divisive", "--realtime", "--duration",
                                            "30",  "--no-png",         "--out",      "busy"};
    ProgramResult second;
    bool tried = false;
    pid_t holder = 0;
    std::set<std::string> heldWith;
    const auto finished =
        runner::run_child(runner_child(first, dir.path()), [&](const runner::Progress& p) {
            // The lock is taken before the controller starts, and once the log is open the
            // controller is past loading, so the interrupt below ends its run with a whole
            // log rather than before its first step.
            if (tried || !fs::exists(busy)) {
                return;
            }
            heldWith = names_in(busy);
            if (heldWith.size() != 1 ||
                !fs::exists(busy / *heldWith.begin() / "Tavrel_Test_5a.m")) {
                return;
            }
            second = runner({"run", "line_counts", "--out", "busy", "--no-png"}, dir.path());
            tried = true;
            holder = p.pid;
            p.interrupt();
        });
    ASSERT_TRUE(tried) << finished.err;
    EXPECT_EQ(second.exitStatus, 1) << second.err;
    EXPECT_EQ(split_lines(second.err).size(), 1u) << second.err;
    std::string command = bin_dir() / "pucksim-runner";
    for (const auto& argument : first) {
        command += " " + argument;
    }
    EXPECT_NE(second.err.find("pucksim: the output directory '" + busy.string() +
                              "' is in use by another run (pid " + std::to_string(holder) + ": " +
                              command + "); wait for it to end or choose another --out"),
              std::string::npos)
        << second.err;
    EXPECT_FALSE(fs::exists(busy / "Robot.m"));
    EXPECT_EQ(finished.exitStatus, 130) << finished.err;
    EXPECT_NE(read_file(busy / "Tavrel_Test_5a.m").find("hold off;"), std::string::npos);
    // Held, the directory holds the folder the run's files are made in, and nothing for the
    // lock.
    ASSERT_EQ(heldWith.size(), 1u);
    EXPECT_TRUE(heldWith.begin()->starts_with(".pucksim-work.")) << *heldWith.begin();

    // The lock goes with its run, and leaves nothing behind it.
    const auto after = runner({"run", "line_counts", "--out", "busy", "--no-png"}, dir.path());
    EXPECT_EQ(after.exitStatus, 0) << after.err;
    EXPECT_EQ(names_in(busy), (std::set<std::string>{"Robot.m", "Tavrel_Test_5a.m", "devices.csv",
                                                     "index.html", "trace.txt", "track.csv"}));
}

// Within one process too, a directory held is refused, naming the holder; the lock makes
// no file, in the directory or beside it, and a directory that is not there says so.
TEST(DirectoryLock, IsHeldOnTheDirectoryItselfAndLeavesNoFile) {
    TempDir dir;
    const fs::path folder = dir / "mine";
    fs::create_directory(folder);
    {
        const runner::DirectoryLock held(folder);
        try {
            const runner::DirectoryLock again(folder);
            ADD_FAILURE() << "a held directory was locked again";
        } catch (const runner::RunnerError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("the output directory '" + folder.string() +
                                   "' is in use by another run (pid " + std::to_string(getpid()) +
                                   ": " + std::string(read_file("/proc/self/cmdline").c_str())),
                      std::string::npos)
                << message;
        }
        EXPECT_TRUE(fs::is_empty(folder));
    }
    EXPECT_NO_THROW(runner::DirectoryLock{folder});
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"mine"});
    try {
        const runner::DirectoryLock absent(dir / "absent");
        ADD_FAILURE() << "a directory that is not there was locked";
    } catch (const runner::RunnerError& error) {
        EXPECT_NE(std::string(error.what())
                      .find("cannot lock the output directory '" + (dir / "absent").string() +
                            "': No such file or directory"),
                  std::string::npos)
            << error.what();
    }
}

// However the runner is ended, its controller does not run on alone: it finishes its
// run at its next step and leaves a complete log.
TEST(Runner, AKilledRunnerLeavesNoControllerBehind) {
    const struct {
        int signal;
        int exitStatus;  // -1: ended by the signal itself
    } cases[] = {{SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}, {SIGKILL, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(sigabbrev_np(c.signal));
        TempDir dir;
        pid_t controller = 0;
        const auto finished = runner::run_child(
            runner_child({"run", "vehicle_divisive", "--realtime", "--duration", "300", "--no-png",
                          "--out", "k"},
                         dir.path()),
            [&](const runner::Progress& p) {
                if (controller == 0 && (controller = child_named(p.pid, "vehicle_divisive")) != 0) {
                    // Once its run is under way, the runner alone is sent the signal.
                    while (work_file(dir / "k", "trace.txt").empty() ||
                           fs::file_size(work_file(dir / "k", "trace.txt")) == 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                    kill(p.pid, c.signal);
                }
            });
        ASSERT_NE(controller, 0) << finished.err;
        EXPECT_TRUE(gone(controller));
        EXPECT_EQ(finished.exitStatus, c.exitStatus) << finished.err;
        EXPECT_EQ(finished.signal, c.exitStatus == -1 ? c.signal : 0);
        // Killed, the runner cannot move the run's files into place: they stay in the
        // folder they were made in, for the next run there to remove.
        const fs::path made =
            c.exitStatus == -1 ? work_file(dir / "k", "trace.txt").parent_path() : dir / "k";
        EXPECT_EQ(fs::exists(dir / "k" / "trace.txt"), c.exitStatus != -1);
        const auto log = read_file(made / "Tavrel_Test_5a.m");
        EXPECT_NE(log.find("hold off;"), std::string::npos) << "the log has its footer";
        EXPECT_LT(split_lines(read_file(made / "trace.txt")).size(), 300u);
    }
}

// A run that ends before its first step has a log of no rows, which Octave cannot run:
// the runner says so and draws nothing, and the log stays as the controller wrote it.
TEST(Runner, ARunOfNoStepSaysSoAndDrawsNothing) {
    TempDir dir;
    write_file(dir / "replay.csv", "gps[0], left wheel sensor\n");
    const auto byHand = run_program(
        ProgramRun{bin_dir() / "line_counts", {}, dir.path(), {{"PUCKSIM_REPLAY", "replay.csv"}}});
    ASSERT_EQ(byHand.exitStatus, 0) << byHand.err;
    const std::string emptyLog = read_file(dir / "Robot.m");
    ASSERT_NE(emptyLog.find("A = [\n];"), std::string::npos) << emptyLog;

    const char* const noStep = "the run ended before its first step: nothing drawn";
    const struct {
        std::vector<std::string> arguments;
        std::string stop;
    } cases[] = {
        {{"run", "line_counts", "--out", "zero", "--duration", "0"}, noStep},
        {{"run", "line_counts", "--out", "short", "--duration", "0.01"}, noStep},
        {{"plot", "Robot.m"},
         "the log holds no step (its run ended before its first step): "
         "nothing drawn"},
    };
    for (const auto& c : cases) {
        const fs::path out = c.arguments[0] == "plot" ? dir.path() : dir / c.arguments[3];
        fs::create_directories(out);
        write_file(out / "figure1.png", "an earlier run's");
        const auto result = runner(c.arguments, dir.path());
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find("stop             " + c.stop + "\n"), std::string::npos)
            << result.out;
        EXPECT_EQ(read_file(out / "Robot.m"), emptyLog);
        EXPECT_EQ(read_file(out / "figure1.png"), "an earlier run's");
        EXPECT_NE(result.out.find("left from an earlier run"), std::string::npos) << result.out;
        EXPECT_FALSE(fs::exists(out / "arena.png"));
        EXPECT_FALSE(fs::exists(out / "index.html"));
    }
}

// Names are the world's to choose: one with a line end or quotes keeps the track's header
// on its line and the arena script runnable, and a world's path may hold them too.
TEST(Runner, NamesWithLineEndsAndQuotesAreDrawnAsTheyAre) {
    TempDir dir;
    const std::string world = "odd \"world\".wbt";
    write_file(dir / world,
               "#VRML_SIM R2023b utf8\nRectangleArena { }\n"
               "E-puck { name \"two\nlines 'q'\" controller \"line_counts\" turretSlot [ GPS { "
               "} Compass { name \"comp1\" } ] }\n"
               "E-puck { translation 0.3 0.3 0 name \"it\\\"s\n\" }\n");
    // Started away from where the world has it, so that only its name tells it apart.
    const auto result = runner({"run", "line_counts", "--world", world, "--out", "n", "--duration",
                                "1", "--start=0.1,0.1,0"},
                               dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(non_empty_png(dir / "n" / "arena.png"));
    const auto lines = split_lines(read_file(dir / "n" / "track.csv"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "time,x,y,z,heading");
    const auto drawsTheRobots = [&](const std::string& when) {
        // The other robot by its name; the one that ran by its track alone, not again at
        // the world's place for it.
        const std::string arena = read_file(dir / "n" / "arena.m");
        EXPECT_NE(arena.find("['it\"s', char(10), '']"), std::string::npos) << when;
        EXPECT_EQ(arena.find("'two', char(10)"), std::string::npos) << when;
        const std::string page = read_file(dir / "n" / "index.html");
        EXPECT_NE(page.find("\"name\":\"it\\\"s\\n\""), std::string::npos) << when;
        EXPECT_EQ(page.find("two\\nlines"), std::string::npos) << when;
    };
    drawsTheRobots("run");
    // Drawn again from the log, the track still names its world and the robot that ran.
    const auto again = runner({"plot", "n/Robot.m"}, dir.path());
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_NE(again.out.find("world            " + (dir / world).string()), std::string::npos)
        << again.out;
    drawsTheRobots("plot");
}

// An odometry run cut short before its target says so instead of where it stopped.
TEST(Runner, AnOdometryRunThatDidNotStopSaysItDidNotReachItsTarget) {
    TempDir dir;
    for (const auto& e : runner::experiments()) {
        if (!e.stops_itself()) {
            continue;
        }
        const std::string controller(e.controller);
        const auto result = runner(
            {"run", controller, "--duration", "2", "--no-png", "--out", controller}, dir.path());
        EXPECT_EQ(result.exitStatus, 0) << controller << ": " << result.err;
        EXPECT_NE(result.out.find("stop             did not reach its target within the run\n"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(result.out.find("stopped in step"), std::string::npos) << result.out;
    }
}

// Paced to the wall clock, a run cannot end before its simulated time has passed.
TEST(Runner, ARealtimeRunTakesAtLeastItsSimulatedTime) {
    TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    const auto result =
        runner({"run", "line_angle", "--realtime", "--duration", "0.5", "--no-png", "--out", "r"},
               dir.path());
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto simulated = result.out.find("simulated time   ");
    ASSERT_NE(simulated, std::string::npos) << result.out;
    const double seconds = std::stod(result.out.substr(simulated + 17));
    EXPECT_EQ(seconds, 0.48);  // 15 steps of 32 ms
    EXPECT_GE(wall.count(), seconds);
    const auto reported = result.out.find("wall time        ");
    ASSERT_NE(reported, std::string::npos) << result.out;
    EXPECT_GE(std::stod(result.out.substr(reported + 17)), seconds) << result.out;
}

// What plot is given that is not a log (a run's track, page, trace or folder, another
// file) is refused, status 2, with the log beside it that was meant and nothing touched;
// the run's own log plotted again gives its page whole: its controller, seed and measures.
TEST(Runner, PlotRefusesWhatIsNoLogAndKeepsARunsPageWhole) {
    TempDir dir;
    const auto made =
        runner({"run", "light_survey", "--seed", "4", "--no-png", "--out", "s"}, dir.path());
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const std::string page = read_file(dir / "s" / "index.html");
    const auto everything = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            files[entry.path().string()] = entry.is_regular_file() ? read_file(entry.path()) : "";
        }
        return files;
    };
    const auto before = everything();
    const std::string meant = "; the log there: ";
    const struct {
        const char* given;
        std::string message;
    } cases[] = {
        {"s/track.csv", "plot: 's/track.csv' is a run's track, not its log" + meant},
        {"s/index.html", "plot: 's/index.html' is a run's page, not its log" + meant},
        {"s/trace.txt", "plot: 's/trace.txt' is a run's trace, not its log" + meant},
        {"s", "plot: 's' is a directory, not a log" + meant},
        {"s/devices.csv",
         "plot: 's/devices.csv' is not a plot-script log (no data matrix such as 'A = [' in it)" +
             meant},
    };
    for (const auto& c : cases) {
        const auto result = runner({"plot", c.given}, dir.path());
        EXPECT_EQ(result.exitStatus, 2) << c.given << ": " << result.err;
        EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(result.err.ends_with(" plot s/Tavrel_Test_2.m\n")) << result.err;
        EXPECT_TRUE(everything() == before) << c.given << ": something was touched";
    }
    const auto again = runner({"plot", "s/Tavrel_Test_2.m"}, dir.path());
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(summary_line(again.out, "controller"), "light_survey") << again.out;
    EXPECT_EQ(summary_line(again.out, "seed"), "4");
    EXPECT_EQ(summary_line(again.out, "measured"), summary_line(made.out, "measured"));
    // Its right sensor never faces the light: none, and why.
    EXPECT_NE(summary_line(again.out, "measured").find("right lowest none (it never read below "),
              std::string::npos)
        << again.out;
    const std::string replotted = read_file(dir / "s" / "index.html");
    for (const std::string row :
         {"[\"controller\",\"light_survey\"]", "[\"seed\",\"4\"]", "[\"left_lowest\",\"",
          "[\"right_lowest\",\"none: it never", "[\"pressed_s\",\"0.000 s\"]"}) {
        EXPECT_NE(page.find(row), std::string::npos) << row << " in the run's page";
        EXPECT_NE(replotted.find(row), std::string::npos) << row << " in the page plotted again";
    }
}

TEST(Runner, PlotsALogMadeElsewhere) {
    TempDir dir;
    write_file(dir / "replay.csv", "gps[0], left wheel sensor\n0, 0\n0.001, 0.05\n0.002, 0.1\n");
    const auto made = run_program(ProgramRun{bin_dir() / "line_counts",
                                             {},
                                             dir.path(),
                                             {{"PUCKSIM_REPLAY", (dir / "replay.csv").string()}}});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    auto made_here = names_in(dir.path());
    const auto result = runner({"plot", "Robot.m"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(non_empty_png(dir / "figure1.png"));
    EXPECT_NE(result.out.find("figure1.png"), std::string::npos);
    // No track beside it: its time and steps are the log's own, and its page has no arena.
    EXPECT_EQ(summary_line(result.out, "simulated time"),
              "0.064 s, the last time in Robot.m (no track.csv beside it)");
    EXPECT_EQ(summary_line(result.out, "control steps"), "3, the rows of Robot.m");
    EXPECT_TRUE(summary_line(result.out, "repeat").ends_with(" plot Robot.m")) << result.out;
    EXPECT_NE(result.out.find("open index.html"), std::string::npos) << result.out;
    EXPECT_NE(read_file(dir / "index.html").find("\"noArena\":\"No arena: no track.csv beside "),
              std::string::npos);
    // The folder keeps what it had and gains what the summary lists, nothing else.
    made_here.insert({"figure1.png", "index.html"});
    EXPECT_EQ(names_in(dir.path()), made_here);
}

// Splits a command line of plain words and '...' quotes, as a POSIX shell would.
std::vector<std::string> shell_split(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool started = false;
    for (const char c : line) {
        if (c == '\'') {
            quoted = !quoted;
            started = true;
        } else if (c == ' ' && !quoted) {
            if (started) {
                words.push_back(word);
            }
            word.clear();
            started = false;
        } else {
            word += c;
            started = true;
        }
    }
    if (started) {
        words.push_back(word);
    }
    return words;
}

// The summary and the page give the command that repeats a run, also one of a seed
// drawn; run as it says, from where the user is, it makes the same run, byte for byte.
TEST(Runner, TheCommandThatRepeatsARunMakesItAgain) {
    TempDir dir;
    fs::copy_file(bin_dir().parent_path() / "share" / "pucksim" / "worlds" / "line_counts.wbt",
                  dir / "my world.wbt");
    const struct {
        std::vector<std::string> arguments;
        std::string log;
        std::string repeats;  // after the program; SEED: the seed the summary shows
    } cases[] = {
        {{"run", "vehicle_divisive", "--seed", "-1", "--start=0.1,-0.2,0.5", "--duration", "3"},
         "Tavrel_Test_5a.m",
         "run vehicle_divisive --seed SEED --start=0.1,-0.2,0.5 --duration 3"},
        {{"run", "line_counts", "--world", "my world.wbt", "--duration", "2.5", "--realtime"},
         "Robot.m",
         "run line_counts --world 'my world.wbt' --seed 0 --duration 2.5"},
        {{"run", "light_survey"}, "Tavrel_Test_2.m", "run light_survey --seed 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repeats);
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"--out", "first", "--no-png"});
        const auto first = runner(arguments, dir.path());
        ASSERT_EQ(first.exitStatus, 0) << first.err;
        std::string expected = c.repeats;
        if (const auto at = expected.find("SEED"); at != std::string::npos) {
            expected.replace(at, 4, summary_line(first.out, "seed"));
        }
        const std::string repeat = summary_line(first.out, "repeat");
        const auto words = shell_split(repeat);
        ASSERT_FALSE(words.empty()) << first.out;
        EXPECT_EQ(repeat.substr(repeat.find(' ') + 1), expected);
        EXPECT_TRUE(fs::is_regular_file(dir / words[0])) << words[0] << " from " << dir.path();
        EXPECT_EQ(fs::path(words[0]).filename(), "pucksim");
        EXPECT_NE(read_file(dir / "first" / "index.html").find("[\"repeat\",\"" + repeat + "\"]"),
                  std::string::npos);

        std::vector<std::string> again(words.begin() + 1, words.end());
        again.insert(again.end(), {"--out", "again", "--no-png"});
        const auto second = runner(again, dir.path());
        ASSERT_EQ(second.exitStatus, 0) << second.err;
        for (const std::string file : {"trace.txt", "track.csv", c.log.c_str()}) {
            EXPECT_EQ(read_file(dir / "again" / file), read_file(dir / "first" / file)) << file;
        }
        EXPECT_EQ(summary_line(second.out, "repeat"), repeat);
        fs::remove_all(dir / "first");
        fs::remove_all(dir / "again");
    }
}

TEST(Runner, MistakesGetOneMessageAndAFailingStatusAndKeepWhatWasWritten) {
    TempDir dir;
    write_file(dir / "broken.wbt", "#VRML_SIM R2023b utf8\nWorldInfo { basicTimeStep }\n");
    write_file(dir / "half.m", "A = [\n1 , 2 , 3 \n");
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"run", "line_counts", "--world", "missing.wbt"}, "missing.wbt"},
        {{"run", "line_counts", "--world", "missing.wbt", "--start=0,0,0"}, "missing.wbt"},
        {{"run", "line_counts", "--world", "broken.wbt", "--out", "b"}, "broken.wbt', line 2"},
        {{"plot", "half.m"}, "the log 'half.m' draws no figure: its data matrix is not closed"},
        {{"plot", "absent.m"}, "no log 'absent.m' to plot"},
    };
    for (const auto& c : cases) {
        const auto result = runner(c.arguments, dir.path());
        EXPECT_EQ(result.exitStatus, 1) << c.message;
        EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(read_file(dir / "half.m"), "A = [\n1 , 2 , 3 \n");
}

}  // namespace
