#include "sweep.hpp"

#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "child_process.hpp"
#include "command_errors.hpp"
#include "command_text.hpp"
#include "installed_files.hpp"
#include "measures.hpp"
#include "sweep_options.hpp"
#include "sweep_page.hpp"
#include "sweep_plan.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* planFile = "sweep.plan";
constexpr const char* resultsFile = "results.csv";
constexpr const char* pageFile = "sweep.html";

std::atomic<bool> interrupted{false};

void on_interrupt(int) {
    interrupted = true;
}

std::size_t usable_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string result = text;
    if (result.find_first_not_of("-0.") == std::string::npos && result[0] == '-') {
        result.erase(0, 1);  // no "-0.000"
    }
    return result;
}

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// The three numbers PUCKSIM_START takes for this run's start.
std::string start_text(const Start& start) {
    return number_text(start.a) + "," + number_text(start.b) + "," + number_text(start.heading);
}

// The start in world coordinates, at the height the world gives the robot.
pucksim::Vec3 start_position(const PlannedRun& run, const std::string& controller) {
    const auto& world = run.world->description;
    const auto& robot = pucksim::choose_robot(world, std::nullopt, controller);
    return pucksim::to_world(pucksim::to_plane(run.start.floor(), world.frame),
                             pucksim::height_of(robot.translation, world.frame), world.frame);
}

std::string csv_header(const SweepPlan& plan) {
    std::string header = "run,world,seed,start_x_m,start_y_m,start_z_m,start_heading_rad,status";
    for (const auto& measure : measures_of(plan.experiment())) {
        header += "," + measure.column;
    }
    return header + "\n";
}

std::string csv_row(const SweepPlan& plan, const PlannedRun& run, const std::string& status,
                    const std::vector<std::optional<double>>& values) {
    const auto at = start_position(run, plan.request().controller);
    std::string row = std::to_string(run.index) + "," + csv_field(run.world->shown) + "," +
                      std::to_string(run.seed) + "," + number_text(at[0]) + "," +
                      number_text(at[1]) + "," + number_text(at[2]) + "," +
                      number_text(run.start.heading) + "," + status;
    const auto& measures = measures_of(plan.experiment());
    for (std::size_t i = 0; i < measures.size(); ++i) {
        row += "," + (i < values.size() ? measure_text(measures[i], values[i]) : "");
    }
    return row + "\n";
}

// The command that repeats one run of the plan with its page and charts.
std::string repeat_command(const std::string& program, const SweepPlan& plan,
                           const PlannedRun& run) {
    std::vector<std::string> words{program, "run", plan.request().controller};
    if (!plan.request().worlds.empty()) {
        words.insert(words.end(), {"--world", run.world->shown});
    }
    words.insert(words.end(), {"--seed", std::to_string(run.seed)});
    if (run.world->drawn) {
        words.push_back("--start=" + start_text(run.start));
    }
    if (plan.request().duration) {
        words.insert(words.end(), {"--duration", number_text(plan.duration())});
    }
    return shell_words(words);
}

std::string sweep_command(const SweepPlan& plan) {
    std::vector<std::string> words{"./pucksim", "sweep"};
    const auto args = plan.arguments();
    words.insert(words.end(), args.begin(), args.end());
    return shell_words(words);
}

// One worker's scratch directory, reused run after run.
struct Scratch {
    fs::path directory;
    void clear() const {
        for (const auto& entry : fs::directory_iterator(directory)) {
            fs::remove_all(entry.path());
        }
    }
};

struct Outcome {
    std::string row;
    std::string failure;  // empty: the run ended well
};

Outcome run_one(const SweepPlan& plan, const PlannedRun& run, const Scratch& scratch,
                const fs::path& program) {
    scratch.clear();
    Child child;
    child.argv = {program.string()};
    child.workingDirectory = scratch.directory;
    child.out = Stream::file;
    child.outFile = scratch.directory / "trace.txt";
    child.err = Stream::capture;
    child.environment = {{"PUCKSIM_WORLD", run.world->path.string()},
                         {"PUCKSIM_TRACK", (scratch.directory / "track.csv").string()},
                         {"PUCKSIM_SEED", std::to_string(run.seed)},
                         {"PUCKSIM_DURATION", number_text(plan.duration())}};
    if (run.world->drawn) {
        child.environment["PUCKSIM_START"] = start_text(run.start);
    }
    const Finished finished = run_child(child);
    Outcome outcome;
    std::string status = "ok";
    if (finished.signal != 0) {
        status = "signal " + std::to_string(finished.signal);
    } else if (finished.exitStatus != 0) {
        status = "exit " + std::to_string(finished.exitStatus);
    }
    std::vector<std::optional<double>> values;
    if (status == "ok" || finished.exitStatus == 1) {
        try {
            values = measure_run(plan.experiment(), run.world->description, scratch.directory);
        } catch (const RunnerError& error) {
            status = "unmeasured";
            outcome.failure = error.what();
        }
    }
    if (status != "ok" && outcome.failure.empty()) {
        const std::string said = finished.err.substr(0, finished.err.find('\n', 0));
        outcome.failure = "ended with " + status + (said.empty() ? "" : ": " + said);
    }
    outcome.row = csv_row(plan, run, status, values);
    return outcome;
}

class ProgressLine {
  public:
    explicit ProgressLine(std::size_t total) : total_(total), start_(Clock::now()) {}

    double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

    void show(std::size_t done) const {
        if (isatty(STDERR_FILENO) == 0) {
            return;
        }
        const double wall = seconds();
        const double rate = wall > 0 ? static_cast<double>(done) / wall : 0.0;
        std::string left = "?";
        if (rate > 0) {
            left = fixed(static_cast<double>(total_ - done) / rate, 0) + " s";
        }
        std::fprintf(stderr, "\rsweep: %zu/%zu runs, %s runs/s, %s left   ", done, total_,
                     fixed(rate, 1).c_str(), left.c_str());
    }

    void clear() const {
        if (isatty(STDERR_FILENO) != 0) {
            std::fprintf(stderr, "\r%*s\r", 70, "");
        }
    }

  private:
    std::size_t total_;
    Clock::time_point start_;
};

// Where the runs leave their files, each read once and then deleted: in memory when the
// system offers room there (on a disk, writing and deleting them cost a run a tenth more),
// unless TMPDIR says otherwise.
fs::path scratch_base() {
    constexpr unsigned long long enough = 1ULL << 30;
    struct statvfs shm {};
    if (std::getenv("TMPDIR") == nullptr && access("/dev/shm", W_OK | X_OK) == 0 &&
        statvfs("/dev/shm", &shm) == 0 &&
        static_cast<unsigned long long>(shm.f_bavail) * shm.f_frsize >= enough) {
        return "/dev/shm";
    }
    return fs::temp_directory_path();
}

struct ScratchRoot {
    fs::path path;
    ScratchRoot() {
        const fs::path base = scratch_base();
        std::string pattern = (base / "pucksim-sweep-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw RunnerError("cannot make a scratch directory under " + base.string());
        }
        path = pattern;
    }
    ~ScratchRoot() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;
};

// Runs the shard's runs on `jobs` workers; rows come back in run order, with the wall
// time and the number of runs that did not end well.
std::vector<std::string> run_all(const SweepPlan& plan, const std::vector<std::size_t>& indices,
                                 std::size_t jobs, double& wall, std::size_t& failed) {
    const fs::path program = bin_dir() / std::string(plan.experiment().controller);
    if (!fs::exists(program)) {
        throw RunnerError("no program '" + program.string() + "' (./pucksim build builds it)");
    }
    ScratchRoot root;
    std::vector<std::string> rows(indices.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex failureLock;
    std::size_t failures = 0;
    std::string firstFailure;
    std::string fatal;
    // A fatal error stops the workers as an interrupt does, but is not one.
    std::atomic<bool> stopping{false};
    auto worker = [&](std::size_t number) {
        Scratch scratch{root.path / std::to_string(number)};
        fs::create_directories(scratch.directory);
        for (std::size_t k = next++; k < indices.size() && !interrupted && !stopping; k = next++) {
            const PlannedRun run = plan.run(indices[k]);
            try {
                Outcome outcome = run_one(plan, run, scratch, program);
                rows[k] = std::move(outcome.row);
                if (!outcome.failure.empty()) {
                    std::lock_guard lock(failureLock);
                    if (failures++ == 0) {
                        firstFailure = "run " + std::to_string(run.index) + " " + outcome.failure;
                    }
                }
            } catch (const std::exception& error) {
                std::lock_guard lock(failureLock);
                fatal = error.what();
                stopping = true;
            }
            ++done;
        }
    };
    ProgressLine progress(indices.size());
    {
        std::vector<std::jthread> workers;
        for (std::size_t i = 0; i < std::min(jobs, std::max<std::size_t>(indices.size(), 1)); ++i) {
            workers.emplace_back(worker, i);
        }
        while (done < indices.size() && !interrupted && !stopping) {
            progress.show(done);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    progress.clear();
    wall = progress.seconds();
    if (!fatal.empty()) {
        throw RunnerError(fatal);
    }
    if (interrupted) {
        throw Stopped("interrupted after " + std::to_string(done) + " of " +
                          std::to_string(indices.size()) + " runs; nothing was written",
                      130);
    }
    if (failures > 0) {
        std::fprintf(stderr, "pucksim: %zu run%s did not end well (see the status column); %s\n",
                     failures, failures == 1 ? "" : "s", firstFailure.c_str());
    }
    failed = failures;
    return rows;
}

void write_file(const fs::path& path, const std::string& text) {
    const fs::path partial = path.string() + ".partial";
    {
        std::ofstream file(partial, std::ios::binary);
        file << text;
        file.close();
        if (!file) {
            throw RunnerError("cannot write '" + path.string() + "'");
        }
    }
    fs::rename(partial, path);
}

std::string plan_text(const SweepPlan& plan, const Shard& shard) {
    std::string text =
        "# pucksim sweep plan: the options that make the sweep, one per line, then this part\n";
    text += "directory " + fs::current_path().string() + "\n";
    for (const auto& argument : plan.arguments()) {
        text += "argument " + argument + "\n";
    }
    text += "runs " + std::to_string(plan.size()) + "\n";
    text += "shard " + std::to_string(shard.index) + "/" + std::to_string(shard.count) + "\n";
    return text;
}

void write_page(const SweepPlan& plan, const fs::path& out, const std::string& csv) {
    std::vector<std::string> commands;
    commands.reserve(plan.size());
    const std::string program = user_program();
    for (std::size_t i = 0; i < plan.size(); ++i) {
        commands.push_back(repeat_command(program, plan, plan.run(i)));
    }
    write_file(out / pageFile, sweep_page(plan, sweep_command(plan), csv, commands));
}

fs::path default_out(const std::string& controller) {
    return fs::path("sweeps") / controller;
}

void say_where(const fs::path& out, bool page) {
    std::printf("results          %s\n", (out / resultsFile).c_str());
    if (page) {
        std::printf("page             %s\n", (out / pageFile).c_str());
    }
}

}  // namespace

int run_sweep(const SweepOptions& options) {
    const SweepPlan plan(options.request);
    const fs::path out = options.out.value_or(default_out(options.request.controller));
    std::vector<std::size_t> indices;
    for (std::size_t i = options.shard.index - 1; i < plan.size(); i += options.shard.count) {
        indices.push_back(i);
    }
    const std::size_t jobs = options.jobs == 0 ? usable_cores() : options.jobs;
    fs::create_directories(out);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
        signal(stop, on_interrupt);
    }
    double wall = 0;
    std::size_t failed = 0;
    const auto rows = run_all(plan, indices, jobs, wall, failed);
    std::string csv = csv_header(plan);
    for (const auto& row : rows) {
        csv += row;
    }
    write_file(out / resultsFile, csv);
    write_file(out / planFile, plan_text(plan, options.shard));
    const bool whole = options.shard.count == 1;
    if (whole) {
        write_page(plan, out, csv);
    }
    std::printf("sweep            %s\n", sweep_command(plan).c_str());
    if (!whole) {
        std::printf("shard            %zu/%zu\n", options.shard.index, options.shard.count);
    }
    std::printf("runs             %zu of %s simulated seconds each\n", indices.size(),
                number_text(plan.duration()).c_str());
    std::printf("wall time        %s s on %zu jobs: %s runs/s\n", fixed(wall, 2).c_str(), jobs,
                fixed(wall > 0 ? static_cast<double>(indices.size()) / wall : 0.0, 1).c_str());
    say_where(out, whole);
    return failed > 0 ? 1 : 0;
}

namespace {

void write_script(const fs::path& path, const std::string& text) {
    write_file(path, text);
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
}

}  // namespace

int write_slurm(const SweepOptions& options) {
    const SweepPlan plan(options.request);
    const fs::path dir = fs::absolute(*options.slurm);
    fs::create_directories(dir / "logs");
    const std::string n = std::to_string(options.shards);
    const std::string cpus = std::to_string(options.cpusPerTask);
    const std::string runner = shell_word((bin_dir() / "pucksim-runner").string());
    const std::string here = shell_word(fs::current_path().string());
    const std::string work = shell_word(dir.string());
    const std::string args = shell_words(plan.arguments());
    write_script(dir / "sweep.sbatch",
                 "#!/bin/bash\n"
                 "# " +
                     sweep_command(plan) +
                     "\n"
                     "# as a job array: task I runs shard I of " +
                     n +
                     " into shard-I beside this file.\n"
                     "#SBATCH --job-name=pucksim-sweep\n"
                     "#SBATCH --array=1-" +
                     n +
                     "\n"
                     "#SBATCH --cpus-per-task=" +
                     cpus +
                     "\n"
                     "#SBATCH --output=" +
                     (dir / "logs" / "shard-%a.out").string() +
                     "\n"
                     "set -euo pipefail\n"
                     "cd " +
                     here +
                     "\n"
                     "exec " +
                     runner + " sweep " + args + " --shard \"$SLURM_ARRAY_TASK_ID/" + n +
                     "\" --jobs \"${SLURM_CPUS_PER_TASK:-" + cpus + "}\" --out " + work +
                     "/shard-\"$SLURM_ARRAY_TASK_ID\"\n");
    write_script(dir / "merge.sbatch",
                 "#!/bin/bash\n"
                 "# Joins the shards of the job array into results.csv and sweep.html here.\n"
                 "#SBATCH --job-name=pucksim-merge\n"
                 "#SBATCH --output=" +
                     (dir / "logs" / "merge.out").string() +
                     "\n"
                     "set -euo pipefail\n"
                     "cd " +
                     here +
                     "\n"
                     "exec " +
                     runner + " sweep merge " + work + "/shard-{1.." + n + "} --out " + work +
                     "\n");
    write_script(dir / "submit.sh",
                 "#!/bin/bash\n"
                 "# Submits the job array, then the merge, which runs once every task ended well.\n"
                 "set -euo pipefail\n"
                 "array=$(sbatch --parsable " +
                     work +
                     "/sweep.sbatch)\n"
                     "array=${array%%;*}\n"
                     "merge=$(sbatch --parsable --dependency=afterok:\"$array\" " +
                     work +
                     "/merge.sbatch)\n"
                     "echo \"job array $array (" +
                     n + " tasks), merge job ${merge%%;*}: results in " + dir.string() +
                     "/results.csv\"\n");
    std::printf("sweep            %s\n", sweep_command(plan).c_str());
    std::printf("runs             %zu in %zu shards of %zu cores each\n", plan.size(),
                options.shards, options.cpusPerTask);
    std::printf("scripts          %s, %s\n", (dir / "sweep.sbatch").c_str(),
                (dir / "merge.sbatch").c_str());
    std::printf("submit with      %s\n", (dir / "submit.sh").c_str());
    return 0;
}

namespace {

struct ReadPlan {
    fs::path file;
    fs::path directory;
    std::vector<std::string> arguments;
    std::size_t runs = 0;
    Shard shard;
};

ReadPlan read_plan(const fs::path& dir) {
    const fs::path path = dir / planFile;
    std::ifstream file(path);
    if (!file) {
        throw RunnerError("no sweep plan '" + path.string() + "': not a sweep's output directory");
    }
    ReadPlan plan;
    plan.file = path;
    int number = 0;
    bool runs = false, shard = false;
    for (std::string line; std::getline(file, line);) {
        ++number;
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (key == "directory") {
            plan.directory = value;
        } else if (key == "argument") {
            plan.arguments.push_back(value);
        } else if (key == "runs") {
            plan.runs = std::stoul(value);
            runs = true;
        } else if (key == "shard") {
            try {
                const auto [i, n] = parse_shard(value);
                plan.shard = {i, n};
            } catch (const UsageError& error) {
                throw RunnerError("sweep plan '" + path.string() + "', line " +
                                  std::to_string(number) + ": " + error.what());
            }
            shard = true;
        } else {
            throw RunnerError("sweep plan '" + path.string() + "', line " + std::to_string(number) +
                              ": unexpected '" + key + "'");
        }
    }
    if (!runs || !shard || plan.arguments.empty()) {
        throw RunnerError("sweep plan '" + path.string() + "': incomplete");
    }
    return plan;
}

// The plan's own options read again as the sweep read them. A plan they do not make
// (edited by hand, or its worlds changed since) is the plan file's fault, not the command's.
SweepPlan plan_of(const ReadPlan& read) {
    PlanOptions options;
    CLI::App app;
    add_plan_options(app, options);
    std::vector<std::string> args(read.arguments.rbegin(), read.arguments.rend());
    // The worlds are named as the sweep was started, from its own directory.
    const fs::path here = fs::current_path();
    try {
        app.parse(args);
        const SweepRequest request = request_of(options);
        fs::current_path(read.directory);
        SweepPlan plan(request);
        fs::current_path(here);
        return plan;
    } catch (const std::exception& error) {
        fs::current_path(here);
        throw RunnerError("sweep plan '" + read.file.string() + "': " + error.what());
    }
}

}  // namespace

int merge(const std::vector<std::string>& dirs, const std::optional<fs::path>& outOption) {
    std::vector<ReadPlan> plans;
    for (const auto& dir : dirs) {
        plans.push_back(read_plan(dir));
        const ReadPlan& p = plans.back();
        if (p.arguments != plans.front().arguments || p.runs != plans.front().runs ||
            p.shard.count != plans.front().shard.count) {
            throw RunnerError("'" + dir + "' holds a part of another sweep than '" + dirs.front() +
                              "'");
        }
    }
    const std::size_t count = plans.front().shard.count;
    std::vector<std::string> seen(count);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        std::string& holder = seen[plans[i].shard.index - 1];
        if (!holder.empty()) {
            throw RunnerError("shard " + std::to_string(plans[i].shard.index) + "/" +
                              std::to_string(count) + " is in both '" + holder + "' and '" +
                              dirs[i] + "'");
        }
        holder = dirs[i];
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (seen[i].empty()) {
            throw RunnerError("shard " + std::to_string(i + 1) + "/" + std::to_string(count) +
                              " is missing");
        }
    }
    const SweepPlan plan = plan_of(plans.front());
    const std::string header = csv_header(plan);
    std::vector<std::string> rows(plans.front().runs);
    for (const auto& dir : dirs) {
        const fs::path path = fs::path(dir) / resultsFile;
        std::ifstream file(path);
        std::string line;
        if (!file || !std::getline(file, line) || line + "\n" != header) {
            throw RunnerError("'" + path.string() + "': expected the header " +
                              header.substr(0, header.size() - 1));
        }
        int number = 1;
        while (std::getline(file, line)) {
            ++number;
            std::size_t index = 0;
            std::istringstream in(line);
            if (!(in >> index) || index >= rows.size() || !rows[index].empty()) {
                throw RunnerError("'" + path.string() + "', line " + std::to_string(number) +
                                  ": not a run of this sweep, or a run seen before");
            }
            rows[index] = line + "\n";
        }
    }
    std::string csv = header;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].empty()) {
            throw RunnerError("run " + std::to_string(i) + " is in no shard's results");
        }
        csv += rows[i];
    }
    const fs::path out = outOption.value_or(default_out(plan.request().controller));
    fs::create_directories(out);
    write_file(out / resultsFile, csv);
    write_file(out / planFile, plan_text(plan, {1, 1}));
    write_page(plan, out, csv);
    std::printf("merged           %zu shards, %zu runs\n", count, rows.size());
    say_where(out, true);
    return 0;
}

}  // namespace runner
