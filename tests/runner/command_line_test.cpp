// The runner's one command line: every command's mistakes in one table, each one line on
// standard error and status 2 with nothing written, and the help that lists the commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/experiments.hpp"
#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using testing_support::runner;

// Every file and directory under `root`, with its bytes and when it was last written.
std::map<fs::path, std::pair<std::string, fs::file_time_type>> snapshot(const fs::path& root) {
    // The map is ordered by path, so two snapshots of an untouched tree compare equal whatever
    // order the directory walk takes. The root itself gets no entry, and an empty root gives an
    // empty map.
    std::map<fs::path, std::pair<std::string, fs::file_time_type>> files;
    // The walk goes down into subdirectories and yields the directories as well as the files, so
    // even an empty directory left behind by a command changes the snapshot.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Keys are relative to the root, such as prev/trace.txt, so they say where an entry lies
        // in the tree and not where the tree itself is.
        const auto relative = fs::relative(entry.path(), root);
        // The write time catches a file rewritten with the very same bytes, which its contents
        // alone would not show. A directory has no bytes to read, so the word dir takes their
        // place; its own time still moves when an entry directly inside it is added or removed.
        files[relative] = {entry.is_regular_file() ? read_file(entry.path()) : std::string("dir"),
                           fs::last_write_time(entry.path())};
    }
    return files;
}

// Puts a space before each argument, the first included, so the result can follow a program name.
// No arguments give an empty string, and an empty argument shows only as its space: run, --out and
// an empty name give " run --out ".
std::string joined(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) {
        line += " " + argument;
    }
    return line;
}

// Every controller of the table, in its order.
const std::string controllers = [] {
    // The lambda runs once, while the program's globals are being initialised and before any test
    // starts. In runner::experiments() the name before the colons is the namespace: lookup there
    // passes over the function runner that the using-declaration above brings in.
    std::string names;
    for (const auto& e : runner::experiments()) {
        // The separator goes in front of every name but the first, so the list has no comma at
        // either end: two controllers a and b give "a, b". The messages below quote the list in
        // this form, so separator and order must match what the program prints.
        names += (names.empty() ? "" : ", ") + std::string(e.controller);
    }
    return names;
}();
// Built from the controllers string, which must stay defined above it: globals of one source file
// are initialised in the order they are written, and an earlier use would read a string not yet
// constructed.
const std::string unknownController =
    "unknown controller 'vehicle_sideways'; expected one of " + controllers;
// Shared by the run and sweep cases, which is how the table holds both commands to the same words.
// The quoted value is part of the text, so a case using it must pass exactly abc.
const std::string durationNotANumber =
    "--duration 'abc': expected a number of simulated seconds from 0 to 1000000000";
// 1e300 is a proper number that a double can hold, so it has to be refused for its size and not
// for its spelling. That is why its words differ from those for abc.
const std::string durationOutOfRange =
    "--duration '1e300': out of range; expected simulated seconds from 0 to 1000000000";
// An option the command does not have, named with the command.
std::string unknown_option(const std::string& command) {
    // For run this gives "unknown option '--bogus' of run; pucksim run --help lists its options".
    // The option's name is fixed in the text, so it fits only cases that pass --bogus. That word
    // is also far enough from the real options that no "did you mean" is expected.
    return "unknown option '--bogus' of " + command + "; pucksim " + command +
           " --help lists its options";
}

// The same kind of mistake gets the same words in run and sweep, and none of them
// leaves a trace: no output directory made, a previous run's files kept as they were.
TEST(CommandLine, AMistakeIsOneLineAndStatusTwoAndWritesNothing) {
    TempDir dir;
    // A real run fills prev, so that the cases which name it as --out have files they could
    // damage. One simulated second without pictures is enough for that.
    const auto previous =
        runner({"run", "line_counts", "--duration", "1", "--no-png", "--out", "prev"}, dir.path());
    // Fatal on failure: without this run's files, the cases that name prev would be refused for
    // other reasons than the ones they test.
    ASSERT_EQ(previous.exitStatus, 0) << previous.err;
    // An empty trace would make the later comparison of the kept files say very little, so the run
    // must have left something in it.
    ASSERT_FALSE(read_file(dir / "prev" / "trace.txt").empty());
    write_file(dir / "box.wbt",
               "#VRML_SIM R2023b utf8\nRectangleArena { floorSize 0.8 0.6 }\n"
               "WoodenBox { translation 0.2 0.1 0.05 size 0.2 0.1 0.1 }\n"
               "E-puck { controller \"line_counts\" }\n");
    // The box is as large as the floor, 0.5 by 0.5 and centred on it, so no drawn start can be
    // clear. Both the request for 3 starts and the one for 1000000 must therefore end with 0
    // found.
    write_file(dir / "full.wbt",
               "#VRML_SIM R2023b utf8\nRectangleArena { floorSize 0.5 0.5 }\n"
               "WoodenBox { translation 0 0 0.05 size 0.5 0.5 0.1 }\nE-puck { }\n");
    // A robot and no arena: there is no floor whose extent could bound the drawn starts, so the
    // sweep has to ask for --x and --y ranges.
    write_file(dir / "open.wbt", "#VRML_SIM R2023b utf8\nE-puck { }\n");
    // A randomSeed of -1 in the world itself, where the table's --seeds=-3..2 reaches the same -1
    // from the command line. Both are refused by sweep.
    write_file(dir / "clock.wbt",
               "#VRML_SIM R2023b utf8\nWorldInfo { randomSeed -1 }\nE-puck { }\n");
    // Taken once, after the previous run and all the world files are in place, so these count as
    // the starting state. Anything the test itself writes must come before this line, or every
    // case below would report it as a change.
    const auto before = snapshot(dir.path());

    // Cases that name new check that no directory is created, and cases that name prev check that
    // existing results survive. The arguments should hold just one mistake, or the message found
    // may belong to another check that comes first.
    const struct {
        // The words after the program's name, passed one by one with no shell between, so an empty
        // string reaches the program as an empty argument. An empty list runs it with no command
        // at all.
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        // The commands themselves.
        {{"frobnicate"},
         "unknown command 'frobnicate'; expected run, plot, list, sweep or compare"},
        {{}, "no command; expected run, plot, list, sweep or compare"},
        {{"--bogus"},
         "unknown option '--bogus'; expected run, plot, list, sweep or compare (pucksim --help "
         "lists them)"},
        {{"list", "extra"}, "the following argument was not expected: extra; run with --help"},
        {{"plot"}, "plot needs a log: pucksim plot LOG.m"},
        {{"plot", "a.m", "b.m"}, "the following argument was not expected: b.m"},
        // Stray words in the order they were given.
        {{"list", "one", "two", "three"},
         "the following arguments were not expected: one two three; run with --help"},
        // A slip of the keyboard in a command, an experiment or an option: the one meant.
        {{"rnu", "line_counts"},
         "unknown command 'rnu'; did you mean run? expected run, plot, list, sweep or compare"},
        {{"comapre", "a", "b"}, "unknown command 'comapre'; did you mean compare? expected"},
        {{"run", "vehicle_divisve", "--out", "new"},
         "unknown controller 'vehicle_divisve'; did you mean vehicle_divisive? expected one of " +
             controllers},
        {{"sweep", "vehicle_divisive,vehicle_crosed", "--out", "new"},
         "unknown controller 'vehicle_crosed'; did you mean vehicle_crossed? expected one of"},
        {{"run", "line_counts", "--sed", "3", "--out", "new"},
         "unknown option '--sed' of run; did you mean --seed? pucksim run --help lists its "
         "options"},
        {{"sweep", "line_counts", "--strats=5", "--out", "new"},
         "unknown option '--strats' of sweep; did you mean --starts? pucksim sweep --help"},
        {{"compare", "a", "b", "--ot", "new"},
         "unknown option '--ot' of compare; did you mean --out? pucksim compare --help"},
        // run
        {{"run", "vehicle_sideways", "--out", "new"}, unknownController},
        {{"run"},
         "run needs a controller (one of " + controllers +
             "), a controller of your own with --world, or --all"},
        {{"run", "--all", "line_counts"}, "run --all takes no controller and no --world"},
        {{"run", "line_counts", "--world", ""},
         "--world: expected a file or folder name, found an empty one"},
        {{"run", "line_counts", "--out", ""},
         "--out: expected a file or folder name, found an empty one"},
        {{"compare", "a", "b", "--out", ""},
         "--out: expected a file or folder name, found an empty one"},
        {{"sweep", "line_counts", "--world", "", "--out", "new"},
         "--world: expected a file or folder name, found an empty one"},
        {{"sweep", "line_counts", "--out", ""},
         "--out: expected a file or folder name, found an empty one"},
        {{"sweep", "line_counts", "--resume", "--out", "missing"},
         "--resume: 'missing' is no directory; expected the --out of a stopped sweep"},
        {{"run", "line_counts", "--bogus", "--out", "prev"}, unknown_option("run")},
        {{"run", "line_counts", "--out", "prev", "--duration"},
         "--duration: no value given; expected --duration SECONDS"},
        {{"run", "line_counts", "--seed", "1", "--seed", "2"},
         "--seed: given more than once; expected it once"},
        {{"run", "line_counts", "--duration", "abc", "--out", "prev"}, durationNotANumber},
        {{"run", "line_counts", "--duration", "1e300", "--out", "new"}, durationOutOfRange},
        {{"run", "line_counts", "--duration", "-1"},
         "--duration '-1': out of range; expected simulated seconds from 0 to 1000000000"},
        {{"run", "line_counts", "--seed", "0x10", "--out", "prev"},
         "--seed '0x10': expected a whole number"},
        {{"run", "line_counts", "--seed", "99999999999999999999"},
         "--seed '99999999999999999999': out of range; expected a whole number from "
         "-9223372036854775808 to 9223372036854775807"},
        {{"run", "line_counts", "--start", "1,2", "--out", "prev"},
         "--start='1,2': expected x,y,heading: a point on the floor in metres and a heading in "
         "radians, found 2 numbers"},
        {{"run", "line_counts", "--start=0.1,north,0"}, "--start='0.1,north,0': 'north' is not"},
        {{"run", "line_counts", "--start=0.99,0,0", "--out", "prev"},
         "--start=0.99,0,0: inside a wall of the RectangleArena (line 20) of "
         "worlds/line_counts.wbt"},
        {{"run", "line_counts", "--start=5,5,0", "--out", "new"},
         "--start=5,5,0: off every floor of worlds/line_counts.wbt"},
        {{"run", "line_counts", "--world", "box.wbt", "--start=0.2,0.1,1", "--out", "new"},
         "--start=0.2,0.1,1: inside the WoodenBox (line 3) of box.wbt"},
        // In a y-up world the floor's second axis is z: -0.7 is off this arena, 0.7 on it.
        {{"run", "arc_ratio", "--start=0,-0.7,0", "--out", "new"},
         "--start=0,-0.7,0: off every floor of worlds/arc_ratio.wbt"},
        {{"run", "--all", "--start=0.9,0,0", "--out", "new"},
         "--start=0.9,0,0: off every floor of worlds/arc_ratio.wbt"},
        // sweep
        {{"sweep"}, "sweep needs a controller (one of " + controllers + ")"},
        {{"sweep", "vehicle_sideways", "--out", "new"}, unknownController},
        {{"sweep", "vehicle_divisive,vehicle_sideways", "--out", "new"}, unknownController},
        {{"sweep", "vehicle_divisive,,vehicle_crossed", "--out", "new"},
         "controllers 'vehicle_divisive,,vehicle_crossed': expected names apart by single "
         "commas"},
        {{"sweep", "vehicle_crossed,", "--out", "new"},
         "controllers 'vehicle_crossed,': expected names apart by single commas"},
        {{"sweep", "vehicle_crossed,vehicle_crossed", "--out", "new"},
         "controller vehicle_crossed is named twice; give each once"},
        {{"sweep", "vehicle_divisive,line_counts", "--out", "new"},
         "controllers vehicle_divisive and line_counts are measured differently; sweep "
         "controllers of one kind together (see: list)"},
        {{"sweep", "line_counts", "--bogus", "--out", "prev"}, unknown_option("sweep")},
        {{"sweep", "line_counts", "--jobs"}, "--jobs: no value given; expected --jobs N"},
        {{"sweep", "line_counts", "--jobs", "0", "--out", "new"},
         "--jobs '0': out of range; expected a whole number of jobs from 1 to 1024"},
        {{"sweep", "line_counts", "--jobs", "many"},
         "--jobs 'many': expected a whole number of jobs from 1 to 1024"},
        {{"sweep", "line_counts", "--jobs=-3"},
         "--jobs '-3': out of range; expected a whole number of jobs from 1 to 1024"},
        {{"sweep", "line_counts", "--duration", "abc", "--out", "prev"}, durationNotANumber},
        {{"sweep", "line_counts", "--duration", "1e300"}, durationOutOfRange},
        {{"sweep", "line_counts", "--starts", "0", "--out", "new"},
         "--starts '0': out of range; expected a whole number of starts from 1 to 1000000"},
        {{"sweep", "line_counts", "--seeds", "5..1", "--out", "new"},
         "--seeds '5..1': expected a seed or a range A..B with A <= B"},
        {{"sweep", "line_counts", "--seeds", "1..x"}, "--seeds 'x': expected a whole number"},
        {{"sweep", "line_counts", "--seeds", "0..1000000"},
         "--seeds '0..1000000': out of range; expected at most 1000000 seeds"},
        {{"sweep", "line_counts", "--seeds=-3..2"},
         "--seeds: a seed of -1 is drawn from the clock"},
        {{"sweep", "line_counts", "--draw-seed", "-1"},
         "--draw-seed '-1': out of range; expected a whole number from 0 to 18446744073709551615"},
        {{"sweep", "line_counts", "--starts", "2", "--x=1..0"},
         "--x '1..0': expected a number or a range A..B with A <= B"},
        {{"sweep", "line_counts", "--x=0..1"}, "say where to draw starts from; give --starts N"},
        {{"sweep", "line_counts", "--starts", "2", "--z=0..1"},
         "--z: the floor of 'worlds/line_counts.wbt' is x-y (ENU); use --x and --y"},
        {{"sweep", "arc_ratio", "--starts", "2", "--y=0..1"}, "is x-z (NUE); use --x and --z"},
        {{"sweep", "line_counts", "--starts", "3", "--world", "full.wbt", "--out", "prev"},
         "world file 'full.wbt': found only 0 of 3 starts clear of walls, obstacles and lights"},
        // Refused after the first draws, not after a thousand for each start asked.
        {{"sweep", "line_counts", "--starts", "1000000", "--world", "full.wbt"},
         "world file 'full.wbt': found only 0 of 1000000 starts clear of walls"},
        {{"sweep", "line_counts", "--starts", "3", "--world", "open.wbt"},
         "world file 'open.wbt' has no arena floor to draw starts from; give --x A..B"},
        {{"sweep", "line_counts", "--world", "clock.wbt"},
         "world file 'clock.wbt' draws its seed from the clock (randomSeed -1)"},
        {{"sweep", "line_counts", "--shard", "3/2"},
         "--shard '3/2': expected I/N: shard I of N, 1 <= I <= N <= 1024"},
        {{"sweep", "line_counts", "--shard", "1/1025"}, "--shard '1/1025': expected I/N"},
        {{"sweep", "line_counts", "--slurm", "s", "--shard", "1/2"},
         "--slurm writes every shard's script; give no --shard"},
        {{"sweep", "line_counts", "--slurm", "s", "--jobs", "2"},
         "give no --jobs, --out, --resume or --force"},
        {{"sweep", "line_counts", "--slurm", "s", "--resume"},
         "give no --jobs, --out, --resume or --force"},
        {{"sweep", "line_counts", "--resume", "--force", "--out", "new"},
         "--resume goes on with the runs the directory keeps, --force throws them away; give "
         "one of them"},
        {{"sweep", "line_counts", "--slurm", "s", "--shards", "0"},
         "--shards '0': out of range; expected a whole number of shards from 1 to 1024"},
        {{"sweep", "line_counts", "--slurm", "s", "--cpus-per-task", "2000"},
         "--cpus-per-task '2000': out of range; expected a whole number of cores from 1 to 1024"},
        {{"sweep", "line_counts", "--shards", "4"},
         "--shards and --cpus-per-task say how --slurm DIR splits the sweep; give --slurm DIR"},
        // sweep merge
        {{"sweep", "merge"}, "sweep merge needs the output directories of the sweep's shards"},
        {{"sweep", "merge", "prev", "--out"}, "--out: no value given; expected --out DIR"},
        {{"sweep", "merge", "prev", "--jobs", "2"},
         "unknown option '--jobs' of sweep merge; pucksim sweep merge --help lists its options"},
        {{"sweep", "line_counts", "merge", "prev"},
         "sweep merge takes the shards' directories, --out and --force only; controller is for "
         "the sweep itself"},
        // compare
        {{"compare", "prev"},
         "compare needs two runs or more: pucksim compare DIR DIR... [--out DIR]"},
        {{"compare", "prev", "nowhere", "--out", "c"}, "compare: 'nowhere' is not a directory"},
        {{"compare", "prev", ".", "--out", "c"},
         "compare: '.' holds no track.csv: not the directory of a run"},
        {{"compare", "prev", "prev", "--out", "a", "--out", "b"},
         "--out: given more than once; expected it once"},
    };
    // The checks in this loop do not stop the test, so one run reports every case that is wrong.
    // The snapshot is not renewed between cases: a file written by one case also fails those after
    // it for as long as it stays changed.
    for (const auto& c : cases) {
        // Adds the case's command line to each failure inside the loop; the checks alone would not
        // tell which of the many cases had failed.
        SCOPED_TRACE(joined(c.arguments));
        // Started inside the temporary directory, so names such as box.wbt, prev and new are
        // looked up, or would be created, where the snapshot can see them.
        const auto result = runner(c.arguments, dir.path());
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        // Exactly one line: a usage text or a second complaint after the message fails here, and
        // so does a silent refusal.
        EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
        EXPECT_TRUE(result.err.starts_with("pucksim: ")) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        // Compared with a plain == inside EXPECT_TRUE, because EXPECT_EQ would print the maps,
        // file contents included, on a mismatch.
        EXPECT_TRUE(snapshot(dir.path()) == before) << "something was written";
    }
}

// Moved by --start, the robot starts there, in the world's own floor axes.
TEST(CommandLine, AStartClearOfEverythingIsWhereTheRunBegins) {
    TempDir dir;
    // In this y-up world the second number of --start is z, so 0,0.7,0.5 means x 0, z 0.7 and
    // heading 0.5, with the height left to the world. A run of 0.1 simulated seconds is enough,
    // since only the first recorded row is read.
    const auto result = runner(
        {"run", "arc_ratio", "--start=0,0.7,0.5", "--duration", "0.1", "--no-png", "--out", "s"},
        dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto track = split_lines(read_file(dir / "s" / "track.csv"));
    // Fatal, because the next lines index the second and third lines of the file and would read
    // past the end of a shorter one.
    ASSERT_GE(track.size(), 3u);
    EXPECT_EQ(track[1], "time,x,y,z,heading");
    // The row at time 0, before the robot has moved: x 0, height 0, z 0.7, heading 0.5. Had the
    // second number been taken for y, the 0.7 would stand one column earlier.
    EXPECT_EQ(track[2], "0,0,0,0.7,0.5");
}

TEST(CommandLine, HelpListsEveryCommand) {
    TempDir dir;
    const auto help = runner({"--help"}, dir.path());
    EXPECT_EQ(help.exitStatus, 0) << help.err;
    for (const char* command : {"run", "plot", "list", "sweep", "compare"}) {
        // The line break, two spaces and trailing space pin an entry of the command list: "\n  run
        // " is not met by the word run inside a sentence or at the start of a longer word.
        EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos)
            << command << " in\n"
            << help.out;
        // Each command is also asked for its own help, which must succeed with no controller, log
        // or directory given, although the command itself refuses to run without them.
        const auto own = runner({command, "--help"}, dir.path());
        EXPECT_EQ(own.exitStatus, 0) << own.err;
        EXPECT_NE(own.out.find(std::string("Usage: pucksim ") + command), std::string::npos)
            << own.out;
    }
    const auto sweep = runner({"sweep", "--help"}, dir.path());
    // merge is looked for as an entry of a list, like the commands above, since it is a command
    // below sweep; the other three are options with the name of their value.
    for (const char* option : {"\n  merge ", "--jobs N", "--shard I/N", "--slurm DIR"}) {
        EXPECT_NE(sweep.out.find(option), std::string::npos) << option << " in\n" << sweep.out;
    }
    EXPECT_NE(runner({"sweep", "merge", "--help"}, dir.path()).out.find("--out DIR"),
              std::string::npos);
    // Checked after all the calls, so it covers each of them: asking for help must not create an
    // output directory.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The commands the script runs itself say what they do and stop there: --help installs,
// builds and tests nothing; its own help is whole, to its last sentence.
TEST(CommandLine, TheScriptsOwnCommandsHaveHelpAndDoNothingElse) {
    TempDir dir;
    // Runs the pucksim script of the source tree from the empty temporary directory, so it has to
    // find its own files without relying on where it was called. The words are taken by value so
    // that they can be moved into the program description.
    const auto script = [&](std::vector<std::string> words) {
        return run_program({source_dir() / "pucksim", std::move(words), dir.path(), {}});
    };
    // The loop variable is a std::string because the usage check joins it to a literal with +,
    // which two C strings do not allow.
    for (const std::string command : {"setup", "build", "test", "lab"}) {
        for (const char* help : {"--help", "-h"}) {
            const auto result = script({command, help});
            EXPECT_EQ(result.exitStatus, 0) << command << " " << help << ": " << result.err;
            // The script calls itself ./pucksim here, while the runner's own help in the test
            // above says pucksim without the path.
            EXPECT_TRUE(result.out.starts_with("Usage: ./pucksim " + command)) << result.out;
            EXPECT_EQ(result.err, "") << command;
        }
    }
    const auto extra = script({"build", "now"});
    EXPECT_EQ(extra.exitStatus, 2);
    // Compared whole, line break included, so a second line or any output of a build that had
    // begun would fail.
    EXPECT_EQ(extra.err,
              "pucksim: build takes no options or arguments, found 'now'; ./pucksim build --help "
              "says what it does\n");
    const auto slip = script({"tset"});
    EXPECT_EQ(slip.exitStatus, 2);
    // Stops after the suggestion, so the list of commands that follows it can grow without a
    // change here.
    EXPECT_TRUE(slip.err.starts_with("pucksim: unknown command 'tset'; did you mean test? "))
        << slip.err;
    const auto option = script({"--bogus"});
    EXPECT_EQ(option.exitStatus, 2);
    EXPECT_TRUE(
        option.err.starts_with("pucksim: unknown option '--bogus'; expected a command "
                               "first: run, plot,"))
        << option.err;
    const auto help = script({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    // The end is compared, not the start: a help text cut short would still begin correctly and
    // could still name every command.
    EXPECT_TRUE(help.out.ends_with("is one line and\nstatus 1.\n")) << help.out;
    // The five commands of the runner and the four the script handles itself must all be in the
    // one list, each written as it is typed.
    for (const char* command :
         {"run", "plot", "list", "sweep", "compare", "lab", "test", "build", "setup"}) {
        EXPECT_NE(help.out.find(std::string("./pucksim ") + command), std::string::npos) << command;
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
