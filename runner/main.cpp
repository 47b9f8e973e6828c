// pucksim-runner: runs an experiment in the embedded simulator and shows it.
//
// The controller starts as the simulator would start it: in a working directory of
// its own (the output directory), with the run chosen through PUCKSIM_* variables.
// Its trace goes to trace.txt there; afterwards one Octave session draws the log's
// figures and the arena as PNG, and the run's page (index.html) is written.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "experiments.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/setting_values.hpp"
#include "run.hpp"
#include "sweep.hpp"

namespace fs = std::filesystem;
using runner::Experiment;
using runner::RunnerError;
using runner::Summary;

namespace {

// The stop signal that ended the run; the runner then exits with 128 + it, as a shell
// reports a program that signal ended (130 for a Ctrl-C).
volatile sig_atomic_t stopSignal = 0;

// A mistake in how the runner was called: one line, exit status 2.
class UsageError : public RunnerError {
  public:
    using RunnerError::RunnerError;
};

// The names in table order, apart by ", ", for the usage messages.
std::string list_of_controllers() {
    std::string names;
    for (const auto& e : runner::experiments()) {
        names += (names.empty() ? "" : ", ") + std::string(e.controller);
    }
    return names;
}

// Turns the lookup's nullptr into a UsageError, so a mistyped name ends with exit status 2. The
// reference points into the static table and outlives the run.
const Experiment& experiment_named(const std::string& name) {
    const Experiment* experiment = runner::find_experiment(name);
    if (experiment == nullptr) {
        throw UsageError("unknown controller '" + name + "'; expected one of " +
                         list_of_controllers());
    }
    return *experiment;
}

// fixed(1.23456, 3) gives "1.235". Text beyond 63 characters would be cut by snprintf, not written
// past the buffer.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// One line of what is going on, kept on the terminal's last line and wiped before
// anything else is printed; nothing when standard error is not a terminal.
class StatusLine {
  public:
    // Whether standard error is a terminal is settled once, here; the flag never changes
    // afterwards, so show() can read it before taking the lock.
    StatusLine() : terminal_(isatty(STDERR_FILENO) != 0) {}

    void show(const std::string& text) {
        if (!terminal_) {
            return;
        }
        std::lock_guard lock(mutex_);
        // The escape goes back to the first column and erases that one line. The text is cut at
        // 110 bytes because on a terminal too narrow for it the line would wrap, and the erase
        // would then reach only its last part.
        std::fprintf(stderr, "\r\033[K%s", text.substr(0, 110).c_str());
        std::fflush(stderr);
        shown_ = true;
    }

    // Does nothing unless a status line is up, so callers can clear before any output without
    // sending escapes to a file or pipe.
    void clear() {
        std::lock_guard lock(mutex_);
        if (shown_) {
            std::fprintf(stderr, "\r\033[K");
            std::fflush(stderr);
            shown_ = false;
        }
    }

  private:
    bool terminal_;
    bool shown_ = false;
    // Guards shown_ and keeps one thread's write and flush together, as the workers of run_all
    // show and clear from several threads.
    std::mutex mutex_;
};

// One object for the whole program: whoever prints must be able to wipe the line that another
// function or thread put up.
StatusLine statusLine;

void say(const std::string& message) {
    statusLine.clear();
    std::fprintf(stderr, "pucksim: %s\n", message.c_str());
}

// Shortens a path for printing. Run from a/b/c, the file a/b/x.txt shows as ../x.txt, while
// a/x.txt would need ../../x.txt and is shown as it was passed in. An empty result means that no
// relative path exists, and the given path is used as well.
std::string shown(const fs::path& file) {
    const auto relative = fs::relative(file);
    return relative.empty() || relative.string().starts_with("../../") ? file.string()
                                                                       : relative.string();
}

// Simulated seconds per wall-clock second: 60 s simulated in 0.5 s gives 120. A run without a wall
// time gives 0 instead of a division by zero.
double real_time_factor(const Summary& s) {
    return s.wall > 0 ? s.simulated / s.wall : 0.0;
}

// Writes the summary to standard output and the problems to standard error, so the two can be
// redirected apart. Fields that a summary may lack, such as the seed or the wall time, are left
// out rather than printed empty.
void print_summary(const Summary& s) {
    statusLine.clear();
    if (!s.controller.empty()) {
        std::printf("controller       %s\n", s.controller.c_str());
    }
    if (!s.world.empty()) {
        std::printf("world            %s\n", s.world.c_str());
    }
    if (s.seed) {
        std::printf("seed             %lld\n", *s.seed);
    }
    std::printf("simulated time   %s s\n", fixed(s.simulated, 3).c_str());
    std::printf("control steps    %zu\n", s.steps);
    if (s.wall > 0) {
        std::printf("wall time        %s s\n", fixed(s.wall, 3).c_str());
        std::printf("real-time factor %s x\n", fixed(real_time_factor(s), 0).c_str());
    }
    if (!s.stop.empty()) {
        std::printf("stop             %s\n", s.stop.c_str());
    }
    std::printf("files\n");
    for (const auto& file : s.files) {
        std::printf("  %s\n", shown(file).c_str());
    }
    if (!s.leftovers.empty()) {
        std::printf("left from an earlier run (this run did not make them)\n");
        for (const auto& file : s.leftovers) {
            std::printf("  %s\n", shown(file).c_str());
        }
    }
    // The hint appears only when this run lists its page among its files. The comparison is by
    // path as spelled, so the page must have been recorded under the same s.directory.
    const auto page = std::find(s.files.begin(), s.files.end(), s.directory / "index.html");
    if (page != s.files.end()) {
        std::printf("open %s in a browser to see the run\n", shown(*page).c_str());
    }
    for (const auto& problem : s.problems) {
        say(problem);
    }
}

// The controller's own messages, as it wrote them.
void pass_on(const std::string&, const std::string& text) {
    // The controller's text may span lines and is passed through unchanged, so the status line has
    // to go first or the text would run on from its end.
    statusLine.clear();
    std::fputs(text.c_str(), stderr);
}

// The same from one of several controllers at work side by side: each line says whose.
void pass_on_named(const std::string& controller, const std::string& text) {
    std::string named;
    for (std::size_t at = 0; at < text.size();) {
        // The end is the next newline or, for a last line without one, the end of the text. "a\nb"
        // from controller c becomes "c: a\nc: b\n": a missing final newline is added, and one
        // already there makes no extra empty line.
        const auto end = std::min(text.find('\n', at), text.size());
        named += controller + ": " + text.substr(at, end - at) + "\n";
        at = end + 1;
    }
    pass_on(controller, named);
}

// The first callback gets progress, which replaces the status line; the second gets the
// controller's own output, which stays on the screen. run_all fills the same two places with its
// own pair.
runner::Status status_for_one() {
    return {[](const std::string& controller, const std::string& what) {
                statusLine.show(controller + ": " + what);
            },
            pass_on};
}

// Every experiment, up to one per core at a time; the table in the experiments' order.
int run_all(const runner::RunOptions& options) {
    const auto all = runner::experiments();
    std::vector<std::optional<Summary>> summaries(all.size());
    std::vector<std::string> failures(all.size());
    // The index of the next experiment to hand out. Being atomic, it gives each index to one
    // worker, which is why summaries[i] and failures[i] are written without a lock.
    std::atomic<std::size_t> next{0};
    std::atomic<int> done{0};
    std::mutex doing;
    // What each experiment is doing at the moment, by table index; empty before it reports and
    // once it is over. It is shared by the workers and touched only under doing.
    std::vector<std::string> current(all.size());
    const auto show_one = [&](const std::string& controller, const std::string& what) {
        // Held until the line is on the terminal, so that lines built by different workers appear
        // in the order they were built. The status line's own mutex is taken inside this one;
        // nothing takes them the other way round, which would risk a deadlock.
        std::lock_guard lock(doing);
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].controller == controller) {
                current[i] = controller + " " + what;
            }
        }
        std::string line =
            std::to_string(done.load()) + " of " + std::to_string(all.size()) + " done";
        for (const auto& c : current) {
            if (!c.empty()) {
                line += "; " + c;
            }
        }
        statusLine.show(line);
    };
    const auto work = [&] {
        // Takes an index and advances the counter in one step. A worker leaves when it draws an
        // index past the end, so a quick one simply takes more experiments than a slow one.
        for (std::size_t i; (i = next++) < all.size();) {
            // A copy, because each experiment gets its own output directory while the other
            // options are common to them. With --all, --out therefore names the parent: --out x
            // puts arc_ratio in x/arc_ratio.
            runner::RunOptions own = options;
            own.out = options.out.value_or(fs::path("runs")) / std::string(all[i].controller);
            try {
                summaries[i] = runner::run_experiment(all[i], own, {show_one, pass_on_named});
            } catch (const std::exception& error) {
                // The failure is kept as text for the table. An exception that left the thread's
                // function would end the whole program, and the other experiments with it.
                failures[i] = error.what();
            }
            {
                // Takes the experiment off the status line before it is counted as done, so it is
                // not shown as both. The line itself is redrawn at the next progress report.
                std::lock_guard lock(doing);
                current[i].clear();
            }
            ++done;
        }
    };
    // hardware_concurrency() may return 0 when the number is unknown; one worker is then used.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::jthread> workers;
    // No more workers than experiments: 16 cores and 8 experiments make 8 threads, 4 cores make 4.
    for (unsigned k = 0; k < std::min<std::size_t>(cores, all.size()); ++k) {
        workers.emplace_back(work);
    }
    // The results are read without a lock below, which is only right once the workers have ended.
    workers.clear();  // joins them
    statusLine.clear();

    // Becomes 1 when an experiment failed or reported a problem; a stop message or leftover files
    // are printed but do not change it.
    int status = 0;
    std::printf("%-20s %8s %9s %8s %10s %8s %6s  %s\n", "controller", "steps", "sim (s)",
                "wall (s)", "RT factor", "figures", "seed", "output");
    for (std::size_t i = 0; i < all.size(); ++i) {
        // No summary means that run_experiment threw, so the row carries the message instead of
        // figures.
        if (!summaries[i]) {
            std::printf("%-20s failed: %s\n", std::string(all[i].controller).c_str(),
                        failures[i].c_str());
            status = 1;
            continue;
        }
        const Summary& s = *summaries[i];
        // A run without a seed shows 0 in the seed column, the same as a run whose seed is 0.
        std::printf("%-20s %8zu %9.3f %8.3f %10.0f %8d %6lld  %s\n", s.controller.c_str(), s.steps,
                    s.simulated, s.wall, real_time_factor(s), s.figures, s.seed.value_or(0),
                    shown(s.directory).c_str());
        if (!s.stop.empty()) {
            std::printf("%-20s %s\n", "", s.stop.c_str());
        }
        if (!s.leftovers.empty()) {
            std::string names;
            for (const auto& file : s.leftovers) {
                names += " " + file.filename().string();
            }
            std::printf("%-20s left from an earlier run:%s\n", "", names.c_str());
        }
        for (const auto& problem : s.problems) {
            std::printf("%-20s %s\n", "", problem.c_str());
            status = 1;
        }
    }
    return status;
}

void list() {
    for (const auto& e : runner::experiments()) {
        std::printf("%-20s %-32s %s\n", std::string(e.controller).c_str(),
                    std::string(e.world).c_str(), std::string(e.shows).c_str());
    }
}

// Runs as a signal handler, where little may be done: it only sets flags, and the ordinary code
// acts on them later. The first signal is the one kept, so a SIGTERM after a Ctrl-C still leaves
// the exit status at 130.
void on_interrupt(int signal) {
    if (stopSignal == 0) {
        stopSignal = signal;
    }
    runner::interruptRequested = true;
}

// Ctrl-C ends the controller's run as the simulator would; the runner goes on to draw
// what there is and to say so, then exits with 130. A SIGTERM or SIGHUP of the runner
// alone does the same, so that no controller runs on without it.
void catch_interrupt() {
    // The braces zero the structure, so SA_RESTART is not set and a blocking call that the signal
    // interrupts can return with EINTR instead of being resumed.
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

// 143 for a SIGTERM (128 + 15). SIGINT stands in when the interrupt flag was raised without a
// signal being recorded here.
int interrupted_status() {
    return 128 + (stopSignal != 0 ? stopSignal : SIGINT);
}

// --duration and --seed read as PUCKSIM_DURATION and PUCKSIM_SEED are, with their messages.
double duration_option(const std::string& text) {
    try {
        // The parser gives milliseconds and the options hold seconds: 2500 becomes 2.5. Its
        // InputError is rethrown as a UsageError, since main would otherwise report it with status
        // 1 instead of 2.
        return static_cast<double>(pucksim::parse_duration_ms(text, "--duration ")) / 1000.0;
    } catch (const pucksim::InputError& error) {
        throw UsageError(error.what());
    }
}

long long seed_option(const std::string& text) {
    try {
        return pucksim::parse_seed(text, "--seed ");
    } catch (const pucksim::InputError& error) {
        throw UsageError(error.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before CLI11 sees the arguments, because sweep reads its own. The shift by one makes
    // "sweep" its argv[0]. main's signal handlers are not yet installed at this point.
    if (argc > 1 && std::string(argv[1]) == "sweep") {
        return runner::sweep_main(argc - 1, argv + 1);
    }
    CLI::App app{"Runs the e-puck experiments in the embedded simulator and shows them.",
                 "pucksim"};
    app.require_subcommand(1);

    runner::RunOptions options;
    std::string controller;
    bool all = false;
    bool noPng = false;
    std::string world;
    std::string out;
    std::string duration;
    std::string seed;
    auto* run = app.add_subcommand("run", "run an experiment, draw its charts, write its page");
    run->add_option("controller", controller, "the controller to run (see: list)");
    run->add_flag("--all", all, "run every controller in its world");
    run->add_option("--world", world, "a world file instead of the shipped one");
    run->add_option("--duration", duration, "simulated seconds (default 60)");
    run->add_option("--out", out, "output directory (default runs/CONTROLLER)");
    run->add_flag("--realtime", options.realtime, "pace the run to wall-clock time");
    run->add_option("--seed", seed, "seed of the sensor noise instead of the world's");
    run->add_option("--start", options.start,
                    "X,Y,HEADING: the robot's start on the floor (m) and heading (rad)");
    run->add_flag("--no-png", noPng, "write the page only, no PNG pictures");

    std::string log;
    auto* plot = app.add_subcommand("plot", "draw the figures and the page of an existing log");
    plot->add_option("log", log, "a plot-script log (.m)")->required();
    app.add_subcommand("list", "the controllers and their worlds");

    try {
        const std::string first = argc > 1 ? argv[1] : "";
        // Checked by hand to give a message that names the commands. Words starting with '-' are
        // left to the parser, so --help still works.
        if (!first.empty() && first[0] != '-' && first != "run" && first != "plot" &&
            first != "list") {
            say("unknown command '" + first + "'; expected run, plot or list");
            return 2;
        }
        // Help requests arrive as exceptions derived from ParseError, so their handlers must come
        // before the general one; otherwise asking for help would count as a mistake and return 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        say(error.what());
        return 2;
    }
    // Installed before any run starts; until then a Ctrl-C has its default effect and ends the
    // program at once.
    catch_interrupt();
    try {
        if (app.got_subcommand("list")) {
            list();
            return 0;
        }
        if (app.got_subcommand("plot")) {
            const Summary s = runner::plot_log(log, status_for_one());
            print_summary(s);
            return s.problems.empty() ? 0 : 1;
        }
        // An empty --world or --out counts as not given, and the option stays unset.
        if (!world.empty()) {
            options.world = world;
        }
        if (!out.empty()) {
            options.out = out;
        }
        // Asks whether the option was given, not whether its text is empty, so that an empty
        // --duration or --seed reaches the parser instead of silently meaning the default.
        if (run->count("--duration") > 0) {
            options.duration = duration_option(duration);
        }
        if (run->count("--seed") > 0) {
            options.seed = seed_option(seed);
        }
        options.pictures = !noPng;
        int status = 0;
        if (all) {
            // One world cannot serve every controller, and a named controller contradicts --all.
            // --duration, --seed and the rest are allowed and apply to each run.
            if (!controller.empty() || options.world) {
                throw UsageError("run --all takes no controller and no --world");
            }
            status = run_all(options);
        } else {
            if (controller.empty()) {
                throw UsageError("run needs a controller (one of " + list_of_controllers() +
                                 ") or --all");
            }
            const Experiment& e = experiment_named(controller);
            const Summary s = runner::run_experiment(e, options, status_for_one());
            print_summary(s);
            status = s.problems.empty() ? 0 : 1;
        }
        // An interrupt outranks the run's own result: even a run that ended without problems then
        // exits with 128 plus the signal.
        return runner::interruptRequested ? interrupted_status() : status;
    } catch (const UsageError& error) {
        // Must stay ahead of the std::exception handler, which would catch a UsageError too and
        // return 1.
        say(error.what());
        return 2;
    } catch (const std::exception& error) {
        say(error.what());
        return runner::interruptRequested ? interrupted_status() : 1;
    }
}
