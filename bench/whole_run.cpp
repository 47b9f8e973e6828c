// Whole-run benchmarks of the eight controllers: an hour in the shipped world, the same
// hour replayed, the output floor, the peak memory of a minute and of an hour, and a run
// that ends at its first step. Prints one Markdown table, with the micro-benchmarks of
// a Google Benchmark CSV file appended, and says which targets hold.
//
//   pucksim-bench --bin DIR --worlds DIR --work DIR [--reps N] [--micro FILE.csv]
//
// Every run is a child process in its own working directory with standard output
// redirected to trace.txt, started by bench_spawn, which takes the wall time around its
// fork and wait and the peak resident memory from wait4. Each time is the best of N
// runs (other work on the machine only ever adds to a run's time), each peak the
// largest. Nothing here fails on a slow machine: the exit status is not 0 only when a
// run itself fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.hpp"
#include "common/experiments.hpp"

namespace fs = std::filesystem;

namespace {

// Builds one Figures per entry of runner::experiments() and prints the table and the verdicts from
// them. For each controller, measure() first makes a recorded run, turns its record into a replay
// file, and then repeats the world, replay, floor, minute and zero-step runs, each through run(),
// which has bench_spawn start the program. The recorded run comes first because the replay needs
// its record, the floor program takes its directory as an argument, and its output is what the
// others are compared with. Once every controller is measured, main() prints the rows and picks
// the worst case of each target. The spawner path is shared state that must be set before the
// first run().
constexpr long long hourSteps = 112'500;
// 112,500 steps of 0.032 s make the 3600 s that measure() asks for in PUCKSIM_DURATION. The three
// values must change together, or the per-step times, the real-time factor and the row check of
// the replay file no longer agree.
constexpr double stepSeconds = 0.032;

// parse_options() makes the three directories absolute and keeps reps at 1 or more; micro stays
// empty when no CSV file is given, and then no micro rows are printed.
struct Options {
    fs::path bin;
    fs::path worlds;
    fs::path work;
    int reps = 5;
    std::optional<fs::path> micro;
};

// What one run gives back. The time and peak come from the result file of bench_spawn, the error
// text from the run's stderr.txt. A status above 128 stands for a signal: bench_spawn writes 128
// plus the signal's number.
struct Measured {
    double wallSeconds = 0;
    long peakKiB = 0;
    int status = 0;
    std::string stderrText;
};

// Reads in binary so that comparisons are byte for byte; a file that cannot be opened gives an
// empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// bench_spawn, which starts and measures every run.
fs::path spawner;

// Runs `program` in `dir` with the PUCKSIM_* variables of `env` (none of ours), standard
// output into dir/trace.txt and standard error into dir/stderr.txt.
Measured run(const fs::path& program, const std::vector<std::string>& args, const fs::path& dir,
             const std::map<std::string, std::string>& env) {
    fs::create_directories(dir);
    const std::string out = (dir / "trace.txt").string();
    const std::string err = (dir / "stderr.txt").string();
    const std::string resultPath = (dir / "spawn-result.txt").string();
    runner::Child spawn;
    // The order is the one bench_spawn expects: RESULT OUT ERR DIR PROGRAM, then the arguments of
    // the program itself.
    spawn.argv = {spawner.string(), resultPath, out, err, dir.string(), program.string()};
    spawn.argv.insert(spawn.argv.end(), args.begin(), args.end());
    // The variables are set for bench_spawn, and the program inherits them because bench_spawn
    // starts it with execv, which keeps the environment.
    spawn.environment = env;
    const runner::Finished spawned = runner::run_child(spawn);
    long long ns = 0;
    long peak = 0;
    int status = 127;
    std::ifstream result(resultPath);
    // The exit status is tested before the file is read, so when bench_spawn fails, a result left
    // in the same directory by an earlier repetition is not taken for this one. A failure here
    // ends the whole benchmark, as there is no time to report.
    if (!(spawned.exitStatus == 0 && result >> ns >> peak >> status)) {
        std::fprintf(stderr, "pucksim-bench: %s could not run %s\n", spawner.c_str(),
                     program.c_str());
        std::exit(1);
    }
    Measured measured;
    measured.wallSeconds = static_cast<double>(ns) * 1e-9;
    measured.peakKiB = peak;
    measured.status = status;
    // The text is kept also for runs that end well, because floor_load_seconds() looks in it for
    // the floor program's load time.
    measured.stderrText = read_file(err);
    if (measured.status != 0) {
        std::fprintf(stderr, "pucksim-bench: %s in %s exited with %d:\n%s",
                     program.filename().c_str(), dir.c_str(), measured.status,
                     measured.stderrText.c_str());
    }
    return measured;
}

// The smallest value. The list must not be empty, which holds because reps is at least 1.
double best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// The record of a run as a replay file: one row per step of what the sensors read
// after it; a sensor not read in a step keeps the value it last read.
bool record_to_replay(const fs::path& record, const fs::path& replay) {
    std::ifstream in(record);
    std::vector<std::string> columns;
    std::map<std::string, std::size_t> columnOf;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> last;
    // True from a step that returned 0 until the next step line. Readings before the first step,
    // or after a step that returned something else, have no row and are dropped.
    bool inStep = false;
    std::string line;
    const auto set = [&](const std::string& column, const std::string& value) {
        // The index offered is the next free column, and it is used only if the name is new. A new
        // column is filled with 0 in every row so far, so all rows stay as wide as the column
        // list: a sensor first read in the third step gets 0 in the first two rows, then its value
        // in the third.
        auto [it, added] = columnOf.try_emplace(column, columns.size());
        if (added) {
            columns.push_back(column);
            last.emplace_back("0");
            for (auto& row : rows) {
                row.emplace_back("0");
            }
        }
        last[it->second] = value;
        // There is a current row here because set() is called only while inStep is true, and that
        // is set together with pushing a row.
        rows.back()[it->second] = value;
    };
    while (std::getline(in, line)) {
        if (line.starts_with("wb_robot_step ")) {
            inStep = line.ends_with("-> 0");
            if (inStep) {
                // The new row starts as a copy of the last values, which is how a sensor not read
                // in this step keeps its earlier reading.
                rows.push_back(last);
            }
            continue;
        }
        // The device name stands between a space with a quote and the text quote, space, arrow,
        // space. That closing mark is five characters long, hence the 5 skipped before the values.
        const std::size_t open = line.find(" \"");
        const std::size_t close = line.find("\" -> ");
        if (!inStep || open == std::string::npos || close == std::string::npos ||
            line.find("_get_value") == std::string::npos) {
            continue;
        }
        const std::string device = line.substr(open + 2, close - open - 2);
        std::istringstream values(line.substr(close + 5));
        // Values are split at white space and kept as text, so the replay file carries the very
        // digits of the record, with no rounding through a double.
        std::vector<std::string> parts{std::istream_iterator<std::string>(values), {}};
        if (parts.size() == 1) {
            set(device, parts[0]);
        } else {
            // A reading of several values gets one column per value: three values of a device
            // named gps would go to gps[0], gps[1] and gps[2].
            for (std::size_t i = 0; i < parts.size(); ++i) {
                set(device + "[" + std::to_string(i) + "]", parts[i]);
            }
        }
    }
    std::ofstream out(replay);
    out << "# the sensor readings of a recorded run, one row per control step\n";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        out << (i == 0 ? "" : ", ") << columns[i];
    }
    out << '\n';
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            out << (i == 0 ? "" : ", ") << row[i];
        }
        out << '\n';
    }
    // An hour's record must give exactly one row per step; any other count, or a failed write,
    // returns false and measure() reports it.
    return static_cast<long long>(rows.size()) == hourSteps && out.good();
}

// Compares the standard output and the log file, whose name comes from the experiment; both must
// be equal.
bool same_output(const fs::path& a, const fs::path& b, const char* log) {
    return read_file(a / "trace.txt") == read_file(b / "trace.txt") &&
           read_file(a / log) == read_file(b / log);
}

// The time the floor program says it spent loading, taken from its standard error in nanoseconds,
// or 0 when the mark is not there. The 14 is the length of the mark with its space.
double floor_load_seconds(const std::string& stderrText) {
    const std::size_t at = stderrText.find("floor-load-ns ");
    return at == std::string::npos ? 0.0 : std::atof(stderrText.c_str() + at + 14) * 1e-9;
}

// Times are in seconds and each is the best of the repetitions; peaks are in KiB and each is the
// largest. The floor time leaves out loading, while the floor's peak memory is that of the whole
// process.
struct Figures {
    std::string name;
    double world = 0;
    double replay = 0;
    double floor = 0;
    double zeroStep = 0;
    long peakMinute = 0;
    long peakHour = 0;
    long peakReplay = 0;
    long peakFloor = 0;
    bool replayMatches = false;
    bool floorMatches = false;
    bool repeatMatches = false;
};

std::string fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// Rounds a value that is not negative to a whole number and puts commas in from the right: 1234567
// has seven digits, so commas go in at 4 and then at 1, giving 1,234,567. Stopping above 0 keeps
// 123 from starting with a comma.
std::string grouped(double value) {
    std::string digits = std::to_string(static_cast<long long>(value + 0.5));
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<std::size_t>(i), ",");
    }
    return digits;
}

std::string mib(long kib) {
    return fixed(static_cast<double>(kib) / 1024.0, 2) + " MiB";
}

// Divides by the steps of an hour, so it is right only for hour-long runs: 0.36 s gives 3.20 µs.
std::string per_step(double seconds) {
    return fixed(seconds / hourSteps * 1e6, 2) + " µs";
}

void row(const std::string& what, const std::string& wall, const std::string& step,
         const std::string& rate, const std::string& realTime, const std::string& ratio,
         const std::string& peak) {
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", what.c_str(), wall.c_str(), step.c_str(),
                rate.c_str(), realTime.c_str(), ratio.c_str(), peak.c_str());
}

// For a wall time of 0.36 s this prints 312,500 steps/s and 10,000 × real time. A floorWall of 0
// leaves the ratio empty, as the floor's own row needs.
void hour_row(const std::string& what, double wall, double floorWall, long peak) {
    row(what, fixed(wall, 3) + " s", per_step(wall), grouped(hourSteps / wall),
        grouped(hourSteps * stepSeconds / wall) + " ×",
        floorWall > 0 ? fixed(wall / floorWall, 2) : "", mib(peak));
}

// The rows of a Google Benchmark CSV file: name and real time per iteration.
void micro_rows(const fs::path& csv) {
    std::ifstream in(csv);
    std::string line;
    bool header = false;
    while (std::getline(in, line)) {
        // Lines before the header, such as notes on the machine, are passed over, and so is the
        // header itself.
        if (!header) {
            header = line.starts_with("name,");
            continue;
        }
        std::vector<std::string> cells;
        std::string cell;
        bool quoted = false;
        // Commas inside quotes belong to the cell, since a benchmark's name may hold them; the
        // quotes themselves are dropped.
        for (const char c : line) {
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                cells.push_back(cell);
                cell.clear();
            } else {
                cell += c;
            }
        }
        cells.push_back(cell);
        if (cells.size() < 5) {
            continue;
        }
        // name, iterations, real_time, cpu_time, time_unit
        const std::string unit = cells[4] == "us" ? "µs" : cells[4];
        row("micro: " + cells[0], "", fixed(std::atof(cells[2].c_str()), 1) + " " + unit, "", "",
            "", "");
    }
}

std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("model name")) {
            // Skips the colon and the space after it.
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown CPU";
}

Figures measure(const runner::Experiment& e, const Options& o) {
    Figures f;
    f.name = e.controller;
    const std::string log(e.log);
    const fs::path program = o.bin / f.name;
    const fs::path floorProgram = o.bin / ("floor_" + f.name);
    // Only the file name of the experiment's world is used, looked up in the --worlds directory.
    const std::string world = (o.worlds / fs::path(e.world).filename()).string();
    const fs::path base = o.work / f.name;
    const fs::path recorded = base / "recorded";
    const fs::path replayFile = base / "replay.csv";
    std::map<std::string, std::string> hour{{"PUCKSIM_WORLD", world}, {"PUCKSIM_DURATION", "3600"}};

    auto withRecord = hour;
    withRecord["PUCKSIM_RECORD"] = (base / "record.txt").string();
    // This run is not timed, since it also writes the record. Its directory is the reference for
    // the three comparisons at the end.
    run(program, {}, recorded, withRecord);
    if (!record_to_replay(base / "record.txt", replayFile)) {
        std::fprintf(stderr, "pucksim-bench: %s: the replay file has not %lld rows\n",
                     f.name.c_str(), hourSteps);
    }
    fs::remove(base / "record.txt");
    const std::map<std::string, std::string> replay{{"PUCKSIM_REPLAY", replayFile.string()}};

    std::vector<double> worldWall, replayWall, floorWall, zeroWall;
    // The five kinds of run take turns within a repetition, so a slow spell of the machine does
    // not fall on all repetitions of one kind. Each kind reuses its directory, so the traces
    // compared afterwards are those of the last repetition.
    for (int i = 0; i < o.reps; ++i) {
        const Measured w = run(program, {}, base / "world", hour);
        worldWall.push_back(w.wallSeconds);
        f.peakHour = std::max(f.peakHour, w.peakKiB);
        const Measured r = run(program, {}, base / "replay", replay);
        replayWall.push_back(r.wallSeconds);
        f.peakReplay = std::max(f.peakReplay, r.peakKiB);
        const Measured fl = run(floorProgram, {recorded.string()}, base / "floor", {});
        // The floor program first loads the recorded output, which a controller does not do, so
        // that time is taken off before the two are compared.
        floorWall.push_back(fl.wallSeconds - floor_load_seconds(fl.stderrText));
        f.peakFloor = std::max(f.peakFloor, fl.peakKiB);
        const Measured m = run(program, {}, base / "minute",
                               {{"PUCKSIM_WORLD", world}, {"PUCKSIM_DURATION", "60"}});
        f.peakMinute = std::max(f.peakMinute, m.peakKiB);
        const Measured z =
            run(program, {}, base / "zero", {{"PUCKSIM_WORLD", world}, {"PUCKSIM_DURATION", "0"}});
        zeroWall.push_back(z.wallSeconds);
    }
    f.world = best(worldWall);
    f.replay = best(replayWall);
    f.floor = best(floorWall);
    f.zeroStep = best(zeroWall);
    f.repeatMatches = same_output(recorded, base / "world", log.c_str());
    f.replayMatches = same_output(recorded, base / "replay", log.c_str());
    f.floorMatches = same_output(recorded, base / "floor", log.c_str());
    return f;
}

Options parse_options(int argc, char** argv) {
    Options o;
    // Flags come in pairs with their values. An unknown flag is skipped with its value, and a last
    // flag without one is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--bin") {
            o.bin = value;
        } else if (flag == "--worlds") {
            o.worlds = value;
        } else if (flag == "--work") {
            o.work = value;
        } else if (flag == "--reps") {
            o.reps = std::max(1, std::atoi(value));
        } else if (flag == "--micro") {
            o.micro = value;
        }
    }
    if (o.bin.empty() || o.worlds.empty() || o.work.empty()) {
        std::fprintf(stderr,
                     "usage: pucksim-bench --bin DIR --worlds DIR --work DIR [--reps N] "
                     "[--micro FILE.csv]\n");
        std::exit(2);
    }
    // bench_spawn changes into the run's directory before it starts the program, so a relative
    // program or world path would no longer lead to the file. The micro file is read by this
    // process, which stays where it is, and may be relative.
    o.bin = fs::absolute(o.bin);
    o.worlds = fs::absolute(o.worlds);
    o.work = fs::absolute(o.work);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    spawner = options.bin / "bench_spawn";
    std::vector<Figures> all;
    for (const auto& e : runner::experiments()) {
        // Progress goes to standard error, so standard output holds the report alone.
        std::fprintf(stderr, "pucksim-bench: %s\n", std::string(e.controller).c_str());
        all.push_back(measure(e, options));
    }

    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::printf("%s, %s, %u cores; best of %d runs per time\n\n", date, cpu_model().c_str(),
                std::thread::hardware_concurrency(), options.reps);
    row("run", "wall", "per step", "steps/s", "real time", "/ floor", "peak RSS");
    row("---", "---:", "---:", "---:", "---:", "---:", "---:");
    for (const Figures& f : all) {
        hour_row(f.name + " world 1 h", f.world, f.floor, f.peakHour);
        hour_row(f.name + " replay 1 h", f.replay, f.floor, f.peakReplay);
        hour_row(f.name + " floor 1 h", f.floor, 0, f.peakFloor);
        row(f.name + " world 1 min", "", "", "", "", "", mib(f.peakMinute));
        row(f.name + " zero-step", fixed(f.zeroStep * 1e3, 2) + " ms", "", "", "", "", "");
    }
    if (options.micro) {
        micro_rows(*options.micro);
    }

    // The targets, each with its worst case.
    const auto worst = [&](auto value) {
        // Gives a copy of the Figures with the largest value; the references below keep their
        // copies alive until main() ends. There must be at least one controller.
        return *std::max_element(all.begin(), all.end(), [&](const Figures& a, const Figures& b) {
            return value(a) < value(b);
        });
    };
    const Figures& slowest = worst([](const Figures& f) { return f.world; });
    // Picked by ratio and not by time, so it may be another controller than the slowest.
    const Figures& ratio = worst([](const Figures& f) { return f.world / f.floor; });
    const Figures& growth = worst([](const Figures& f) { return f.peakHour - f.peakMinute; });
    const Figures& biggest = worst([](const Figures& f) { return f.peakHour; });
    const Figures& start = worst([](const Figures& f) { return f.zeroStep; });
    const auto verdict = [](bool holds) { return holds ? "holds" : "MISSED"; };
    std::printf("\n");
    // The limit is the step length over the factor: 0.032 s / 10,000 = 3.2 µs.
    std::printf("- at most 3.2 µs per step (10,000 × real time), world: %s (slowest %s, %s)\n",
                verdict(slowest.world / hourSteps <= 3.2e-6), slowest.name.c_str(),
                per_step(slowest.world).c_str());
    // Names the controllers whose floor is already over the limit, where a miss cannot be cured in
    // the controller's own computing. It does not change the verdict above.
    std::string slowFloors;
    for (const Figures& f : all) {
        if (f.floor / hourSteps > 3.2e-6) {
            slowFloors += " " + f.name + " (" + per_step(f.floor) + ")";
        }
    }
    if (!slowFloors.empty()) {
        std::printf("  the output alone takes more than 3.2 µs per step for:%s\n",
                    slowFloors.c_str());
    }
    std::printf("- controller / floor at most 1.10, world: %s (worst %s, %s)\n",
                verdict(ratio.world / ratio.floor <= 1.10), ratio.name.c_str(),
                fixed(ratio.world / ratio.floor, 2).c_str());
    // Peaks are in KiB, so 1024 is 1 MiB here and 10240 is 10 MiB in the next target.
    std::printf("- peak of an hour within 1 MiB of a minute's: %s (worst %s, +%s)\n",
                verdict(growth.peakHour - growth.peakMinute <= 1024), growth.name.c_str(),
                mib(growth.peakHour - growth.peakMinute).c_str());
    std::printf("- peak under 10 MiB: %s (largest %s, %s)\n", verdict(biggest.peakHour < 10240),
                biggest.name.c_str(), mib(biggest.peakHour).c_str());
    std::printf("- zero-step run under 10 ms: %s (slowest %s, %s ms)\n",
                verdict(start.zeroStep < 0.010), start.name.c_str(),
                fixed(start.zeroStep * 1e3, 2).c_str());
    // Collects each controller and comparison that differs from the recorded run, so one line can
    // name them all. A mismatch is only printed, like a missed target, and leaves the exit status
    // at 0.
    std::string mismatches;
    for (const Figures& f : all) {
        for (const auto& [same, what] :
             {std::pair{f.repeatMatches, "a repeated world run"},
              std::pair{f.replayMatches, "its replay"}, std::pair{f.floorMatches, "its floor"}}) {
            if (!same) {
                mismatches += " " + f.name + " (" + what + ")";
            }
        }
    }
    std::printf(
        "- output of the recorded run = output of a repeated run, of its replay and of "
        "its floor, byte for byte: %s\n",
        mismatches.empty() ? "yes, all eight" : ("NO:" + mismatches).c_str());
    return 0;
}
