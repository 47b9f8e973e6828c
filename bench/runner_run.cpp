// The runner as a user meets it: a warm `./pucksim run CONTROLLER` from start to summary,
// with its PNG pictures and with the page only (--no-png), a run that ends at its first
// step (how soon the controller starts), and `run --all`. Prints one Markdown table of
// the best of N runs of each, and says which targets hold.
//
//   pucksim-bench-runner --pucksim PATH --work DIR [--runner PATH] [--reps N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.hpp"
#include "common/experiments.hpp"

namespace fs = std::filesystem;

namespace {

struct Options {
    fs::path pucksim;
    fs::path runner;  // the program the script starts, timed alone beside it
    fs::path work;
    int reps = 5;
};

// The best wall time of `reps` runs of ./pucksim (or of `program`) with `args`; exits when
// a run fails.
double best(const Options& o, const std::vector<std::string>& args, const fs::path& program = {}) {
    double fastest = 1e300;
    for (int i = 0; i < o.reps; ++i) {
        runner::Child child;
        child.argv = {(program.empty() ? o.pucksim : program).string()};
        child.argv.insert(child.argv.end(), args.begin(), args.end());
        child.workingDirectory = o.work;
        child.err = runner::Stream::capture;
        const auto finished = runner::run_child(child);
        if (finished.exitStatus != 0) {
            std::fprintf(stderr, "pucksim-bench-runner: ./pucksim %s failed:\n%s",
                         args.front().c_str(), finished.err.c_str());
            std::exit(1);
        }
        fastest = std::min(fastest, finished.wall.count());
    }
    return fastest;
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", s);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--pucksim") {
            o.pucksim = fs::absolute(argv[i + 1]);
        } else if (flag == "--work") {
            o.work = fs::absolute(argv[i + 1]);
        } else if (flag == "--runner") {
            o.runner = fs::absolute(argv[i + 1]);
        } else if (flag == "--reps") {
            o.reps = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    if (o.pucksim.empty() || o.work.empty()) {
        std::fprintf(
            stderr,
            "usage: pucksim-bench-runner --pucksim PATH --work DIR [--runner PATH] [--reps N]\n");
        return 2;
    }
    if (o.runner.empty()) {
        o.runner = o.pucksim.parent_path() / "build" / "bin" / "pucksim-runner";
    }
    fs::create_directories(o.work);
    // Once first, so every measured run is warm: built, installed, the directory there.
    best({o.pucksim, o.runner, o.work, 1}, {"run", "--all", "--out", "runs"});

    std::printf(
        "| run | with PNG | page only (--no-png) | the runner alone, page only | first "
        "step (--duration 0 --no-png) |\n");
    std::printf("| --- | ---: | ---: | ---: | ---: |\n");
    double mostOver = 0;  // the page only's time over the runner's alone, at most
    double slowestPng = 0;
    double slowestPage = 0;
    double slowestStart = 0;
    for (const auto& e : runner::experiments()) {
        const std::string name(e.controller);
        const std::string out = "runs/" + name;
        const double png = best(o, {"run", name, "--out", out});
        const double page = best(o, {"run", name, "--out", out, "--no-png"});
        const double alone = best(o, {"run", name, "--out", out, "--no-png"}, o.runner);
        mostOver = std::max(mostOver, page / alone);
        const double start =
            best(o, {"run", name, "--out", "zero/" + name, "--no-png", "--duration", "0"});
        slowestPng = std::max(slowestPng, png);
        slowestPage = std::max(slowestPage, page);
        slowestStart = std::max(slowestStart, start);
        std::printf("| ./pucksim run %s | %s | %s | %s | %s |\n", name.c_str(),
                    seconds(png).c_str(), seconds(page).c_str(), seconds(alone).c_str(),
                    seconds(start).c_str());
    }
    const double all = best(o, {"run", "--all", "--out", "runs"});
    const double allPage = best(o, {"run", "--all", "--out", "runs", "--no-png"});
    std::printf("| ./pucksim run --all | %s | %s | | |\n", seconds(all).c_str(),
                seconds(allPage).c_str());
    const unsigned cores = std::thread::hardware_concurrency();
    const auto verdict = [](bool holds) { return holds ? "holds" : "MISSED"; };
    std::printf("\n- a warm run under 1.0 s with its PNGs: %s (slowest %s)\n",
                verdict(slowestPng < 1.0), seconds(slowestPng).c_str());
    std::printf("- a warm run under 0.3 s with the page only: %s (slowest %s)\n",
                verdict(slowestPage < 0.3), seconds(slowestPage).c_str());
    std::printf(
        "- the controller starts within 0.2 s (a zero-step run, start to summary): %s "
        "(slowest %s)\n",
        verdict(slowestStart < 0.2), seconds(slowestStart).c_str());
    std::printf(
        "- ./pucksim run --no-png within 1.2 times the runner alone: %s (at most %.2f "
        "times)\n",
        verdict(mostOver <= 1.2), mostOver);
    std::printf("- run --all under 4 s on four or more cores: %s (%s on %u cores)\n",
                cores < 4 ? "not judged" : verdict(all < 4.0), seconds(all).c_str(), cores);
    return 0;
}
