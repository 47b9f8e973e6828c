// Each robot's controller runs as run_experiment runs one, in a thread of its own here;
// the world host runs in one more, once every controller's folder is made, and writes
// each robot's track and devices file into it. A controller's thread reads its files only
// once the host has ended, so they are whole.
#include "run/run_robots.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <thread>

#include "common/child_process.hpp"
#include "common/command_text.hpp"
#include "common/own_controllers.hpp"
#include "common/run_files.hpp"
#include "common/runner_error.hpp"
#include "common/text.hpp"
#include "lockstep.hpp"
#include "page/compare_page.hpp"
#include "pucksim/input_error.hpp"
#include "run/run_report.hpp"
#include "world_host.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using pucksim::lockstep::HostEnd;
using pucksim::lockstep::SlotState;

// What became of one robot's controller.
struct Seat {
    // Points into the world's robots, so the world description must outlive the seats.
    const pucksim::Robot* robot = nullptr;
    const Experiment* experiment = nullptr;  // null: started by hand
    fs::path out;
    // Where the host writes this robot's track and devices files: the run's hidden work folder for
    // a controller started here, the same as out for one started by hand.
    fs::path work;
    std::optional<Summary> summary;
    std::string failure;
    // Set as soon as the process has ended, before its files are read, so it is there even when
    // the run then fails.
    std::optional<Finished> finished;
};

std::string how_it_ended(const Finished& f) {
    return f.signal != 0 ? "was killed by signal " + std::to_string(f.signal)
                         : "ended with status " + std::to_string(f.exitStatus);
}

// Ends a controller that keeps the world waiting: asked first, as a stop signal asks, then
// killed.
void end_process(pid_t pid) {
    // To kill(), 0 means our own process group and a negative number a whole group or more, so
    // neither may get through.
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    // Signal 0 only asks whether the process still exists. Twenty waits of 50 ms give it about one
    // second to end by itself, and the loop stops early once it is gone.
    for (int i = 0; i < 20 && kill(pid, 0) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
}

// The sentence for how the shared run ended, or an empty string when it ran to its end. The robot
// is found by name, which is enough because crew_of refuses two of the same name. It reads each
// seat's finished, so call it only after the seats' threads have been joined. A timeMs of 1500
// reads "1.500 s".
std::string end_line(const HostEnd& end, const std::vector<Seat>& seats,
                     std::optional<double> timeout) {
    const std::string at = fixed(static_cast<double>(end.timeMs) / 1000.0, 3) + " s";
    const Seat* who = nullptr;
    for (const Seat& s : seats) {
        if (s.robot->name == end.robot) {
            who = &s;
        }
    }
    std::string name = "robot '" + end.robot + "'";
    if (who != nullptr && who->experiment != nullptr) {
        name += " (" + std::string(who->experiment->controller) + ")";
    }
    const std::string status =
        who != nullptr && who->finished ? " and " + how_it_ended(*who->finished) : "";
    switch (end.how) {
        case HostEnd::How::finished:
            return "";
        case HostEnd::How::stopped:
            return "the run was interrupted at " + at;
        case HostEnd::How::left:
            return name + ": its controller left the world at " + at + ", before the run's end" +
                   status + "; the others were stopped there";
        case HostEnd::How::crashed:
            return name + ": its controller ended at " + at + " without leaving the world" +
                   status + "; the others were stopped there";
        case HostEnd::How::timedOut:
            return name + ": its controller made no step for " + fixed(timeout.value_or(0), 1) +
                   " s (--timeout) at " + at + "; it was stopped" + status +
                   ", and the others with it";
    }
    return "";
}

}  // namespace

SharedName::SharedName() {
    static std::atomic<int> made{0};
    // The process id keeps runners at work at the same time apart, and the counter keeps names
    // within one process apart: "/pucksim-1234-0", then "/pucksim-1234-1".
    name_ = "/pucksim-" + std::to_string(getpid()) + "-" + std::to_string(made++);
}

SharedName::~SharedName() {
    pucksim::lockstep::remove_shared(name_);
}

Crew crew_of(const pucksim::WorldDescription& world, const std::string& only) {
    Crew crew;
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < world.robots.size(); ++i) {
        const pucksim::Robot& r = world.robots[i];
        // emplace leaves the first entry in place, so `at` holds the line of the earlier robot.
        // Standing robots are checked too.
        if (const auto [at, fresh] = seen.emplace(r.name, r.line); !fresh) {
            throw RunnerError(world.fileName + ": two robots are named '" + r.name + "' (lines " +
                              std::to_string(at->second) + " and " + std::to_string(r.line) +
                              "): each robot's files are kept by its name; rename one");
        }
        const bool runs =
            only.empty() ? r.controller != "<none>" && !r.controller.empty() : r.controller == only;
        if (runs) {
            crew.members.push_back({i, r.controller});
        } else {
            crew.standing.push_back(r.name);
        }
    }
    return crew;
}

// A single controller needs no shared world, unless it is "<extern>": that one is started by hand
// and needs a host to join. An empty crew gives false.
bool runs_together(const Crew& crew) {
    if (crew.members.size() > 1) {
        return true;
    }
    return !crew.members.empty() && crew.members.front().controller == "<extern>";
}

// Runs the crew in one shared world and returns 1 when a robot, the host or the world's page
// failed, else 0. The seats and the shared memory are prepared first, then the threads run, and
// the report is printed once they have all been joined. options.world must be set.
int run_robots(const pucksim::WorldDescription& world, const Crew& crew, const RunOptions& options,
               std::optional<double> timeoutSeconds) {
    const fs::path worldPath = fs::absolute(*options.world);
    const fs::path out = fs::absolute(options.out.value_or(fs::path("runs") / worldPath.stem()));
    // Sized once and never grown, since the threads keep references to its elements. Seats, crew
    // members, names and shared slots all go by the same index.
    std::vector<Seat> seats(crew.members.size());
    std::vector<std::string> names;
    std::size_t started = 0;
    for (std::size_t i = 0; i < seats.size(); ++i) {
        Seat& seat = seats[i];
        seat.robot = &world.robots[crew.members[i].robot];
        seat.out = out / seat.robot->name;
        if (crew.members[i].controller != "<extern>") {
            seat.experiment = &controller_of_robot(
                crew.members[i].controller, worldPath, [](const std::string& what) {
                    std::fprintf(stderr, "pucksim: %s\n", what.c_str());
                });
            ++started;
        }
        names.push_back(seat.robot->name);
    }
    for (const std::string& name : crew.standing) {
        std::fprintf(stderr, "pucksim: robot '%s' stands uncontrolled\n", name.c_str());
    }
    // Declared before the mapping, so the name is removed after the mapping is gone, also when
    // something below throws.
    const SharedName shmName;
    pucksim::lockstep::Mapping shared;
    try {
        shared = pucksim::lockstep::create_shared(shmName.get(), names, worldPath.string());
    } catch (const std::runtime_error& error) {
        throw RunnerError(error.what());
    }
    for (std::size_t i = 0; i < seats.size(); ++i) {
        if (seats[i].experiment == nullptr) {
            std::fprintf(stderr,
                         "pucksim: robot '%s' waits for its controller: start it with "
                         "PUCKSIM_LOCKSTEP=%s PUCKSIM_ROBOT=%s\n",
                         seats[i].robot->name.c_str(), shmName.get().c_str(),
                         shell_words({seats[i].robot->name}).c_str());
            // No run_experiment prepares a folder for this seat, so its directory must exist
            // before the host writes into it.
            fs::create_directories(seats[i].out);
            seats[i].work = seats[i].out;
        }
    }

    // Counts only controllers started here: two of them beside one "<extern>" make 2. Each seat
    // thread must count down exactly once, or the host waits forever.
    std::latch ready(static_cast<std::ptrdiff_t>(started));
    std::promise<void> hostEnded;
    const std::shared_future<void> hostDone = hostEnded.get_future().share();
    HostEnd end;
    std::string hostFailure;
    std::mutex statusMutex;

    const auto host = [&] {
        // Each seat's work is set before its thread counts down, so the paths read below are
        // complete.
        ready.wait();
        pucksim::lockstep::HostOptions hostOptions;
        for (std::size_t i = 0; i < seats.size(); ++i) {
            hostOptions.members.push_back(
                {.robot = crew.members[i].robot,
                 .trackPath = (seats[i].work / runFile::track).string(),
                 .devicesPath = (seats[i].work / runFile::devices).string(),
                 .start = std::nullopt});
        }
        hostOptions.timeoutSeconds = timeoutSeconds;
        hostOptions.stopped = [] { return interruptRequested.load(); };
        pucksim::Settings settings;
        settings.seed = options.seed;
        settings.worldPath = worldPath.string();
        try {
            end = pucksim::lockstep::run_world_host(*shared.get(), world, settings, hostOptions);
        } catch (const std::exception& error) {
            // An exception leaving the thread would end the whole program, so its text is kept for
            // the report and `end` stays at its default.
            hostFailure = error.what();
            shared->ended.store(1);
        }
        // The seat's thread is still waiting for this process, so unless it ends, the join at the
        // end of the run would not return.
        if (end.how == HostEnd::How::timedOut) {
            for (std::size_t i = 0; i < seats.size(); ++i) {
                if (seats[i].robot->name == end.robot) {
                    end_process(shared->slots[i].pid);
                }
            }
        }
        // Reached after a failure as well: the seats' threads block in leftWorld until this is
        // set.
        hostEnded.set_value();
    };

    // Runs one seat's controller through run_experiment with a copy of the options, adding the
    // hooks that tie it to the shared world. It writes to its own seat only, so the seats need no
    // lock.
    const auto seat_thread = [&](std::size_t i) {
        Seat& seat = seats[i];
        pucksim::lockstep::Slot& slot = shared->slots[i];
        bool joined = false;
        RunOptions own = options;
        own.out = seat.out;
        // Called once the work folder exists but before the process is started, so the host may
        // already be running when the controller comes up.
        own.joinWorld = [&](Child& child, const Summary& s) {
            child.environment["PUCKSIM_LOCKSTEP"] = shmName.get();
            child.environment["PUCKSIM_ROBOT"] = seat.robot->name;
            seat.work = work_directory(s);
            joined = true;
            ready.count_down();
        };
        own.leftWorld = [&](const Finished& finished) {
            seat.finished = finished;
            // One that never joined keeps the world waiting no longer.
            int never = static_cast<int>(SlotState::free);
            // The exchange succeeds only while the slot is still free; one that a controller has
            // taken keeps its state.
            slot.state.compare_exchange_strong(never, static_cast<int>(SlotState::left));
            hostDone.wait();
        };
        const std::string name = seat.robot->name;
        // Both callbacks use the robot's name instead of the controller's, as several robots may
        // run the same controller.
        const Status says{
            [&](const std::string&, const std::string& what) {
                std::lock_guard lock(statusMutex);
                statusLine.show(name + ": " + what);
            },
            [&](const std::string&, const std::string& text) { pass_on_named(name, text); }};
        try {
            seat.summary = run_experiment(*seat.experiment, own, says);
        } catch (const std::exception& error) {
            seat.failure = error.what();
        }
        // The run failed before joinWorld, for instance because its directory could not be made.
        // The slot is given up before the count down, so the host, once released, does not find it
        // free.
        if (!joined) {
            int never = static_cast<int>(SlotState::free);
            slot.state.compare_exchange_strong(never, static_cast<int>(SlotState::left));
            ready.count_down();
        }
    };

    {
        // Leaving this block joins the controllers' threads first and the host's last. After it,
        // the seats, end and hostFailure can be read without a lock.
        std::jthread hostThread(host);
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seats.size(); ++i) {
            if (seats[i].experiment != nullptr) {
                threads.emplace_back(seat_thread, i);
            }
        }
    }
    statusLine.clear();

    int status = 0;
    // One command repeats the whole world, so it replaces the one run_experiment wrote for each
    // controller alone.
    std::vector<std::string> repeat{user_program(), "run", "--world", options.world->string()};
    if (options.seed) {
        repeat.insert(repeat.end(), {"--seed", std::to_string(*options.seed)});
    }
    if (options.duration) {
        repeat.insert(repeat.end(), {"--duration", fixed(*options.duration, 3)});
    }
    for (Seat& seat : seats) {
        std::printf("robot '%s'%s\n", seat.robot->name.c_str(),
                    seat.experiment != nullptr
                        ? (" (" + std::string(seat.experiment->controller) + ")").c_str()
                        : " (started by hand)");
        if (seat.summary) {
            seat.summary->repeat = shell_words(repeat);
            print_summary(*seat.summary);
            // Once 1, the status stays 1, whatever the later seats report.
            status = seat.summary->problems.empty() ? status : 1;
        } else if (!seat.failure.empty()) {
            std::printf("  failed: %s\n", seat.failure.c_str());
            status = 1;
        } else {
            // Neither a summary nor a failure means a controller started by hand: only the files
            // the host wrote are known here.
            std::printf("  track: %s\n", shown(seat.work / runFile::track).c_str());
        }
    }
    // The world's page: every robot in its own colour with its path, their logs' columns
    // charted over each other.
    std::vector<fs::path> pages;
    for (const Seat& seat : seats) {
        if (seat.summary && fs::exists(seat.out / "track.csv")) {
            pages.push_back(seat.out);
        }
    }
    // A comparison needs at least two runs. Failing to write it sets the status, but the rest of
    // the report is still printed.
    if (pages.size() > 1) {
        try {
            write_compare_page(out / "index.html", pages);
            std::printf("open %s in a browser to see every robot\n",
                        runner::shown(out / "index.html").c_str());
        } catch (const std::exception& error) {
            std::printf("the world's page could not be written: %s\n", error.what());
            status = 1;
        }
    }
    // Comes before end_line because `end` says nothing about a host that threw.
    if (!hostFailure.empty()) {
        std::printf("the world failed: %s\n", hostFailure.c_str());
        status = 1;
    } else if (const std::string line = end_line(end, seats, timeoutSeconds); !line.empty()) {
        std::printf("%s\n", line.c_str());
        // An interruption by the user is reported but is no failure in itself; any other early end
        // is.
        if (end.how != HostEnd::How::stopped) {
            status = 1;
        }
    }
    return status;
}

}  // namespace runner
