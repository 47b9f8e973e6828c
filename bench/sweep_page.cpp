// sweep_page OUT.html CONTROLLER STARTS SEEDS: writes the page of a sweep of CONTROLLER
// from STARTS starts with the seeds SEEDS (A..B), as `sweep` plans it, its runs made up
// rather than run (each ended well, its measures drawn at random, a track of two points),
// so that what a page of a million runs costs to write, open and sort is measured without
// running them. Prints the runs and the seconds the page took to write.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "sweep/sweep_page.hpp"
#include "sweep/sweep_plan.hpp"
#include "sweep/sweep_rows.hpp"
#include "sweep/sweep_tracks.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: sweep_page OUT.html CONTROLLER STARTS SEEDS\n";
        return 2;
    }
    runner::SweepRequest request;
    request.controllers = {argv[2]};
    request.starts = std::atoi(argv[3]);
    request.seeds = runner::parse_seeds(argv[4]);
    const runner::SweepPlan plan(request);
    const std::size_t measures = plan.measures().size();
    const auto made_up = [&](std::size_t i) {
        std::mt19937_64 engine(i);
        std::uniform_real_distribution<double> value(0, 2);
        std::vector<std::optional<double>> values(measures);
        for (auto& v : values) {
            v = value(engine);
        }
        return values;
    };
    const auto track = [&](std::size_t i) {
        const auto run = plan.run(i);
        runner::Track t;
        t.points = {{0, {run.start.a, run.start.b, 0}, run.start.heading},
                    {60, {run.start.a / 2, run.start.b / 2, 0}, run.start.heading}};
        return runner::kept_rows(i, t, 2);
    };
    const runner::SweepPageInput input{
        "./pucksim sweep made up",
        "./pucksim",
        runner::without_digest(runner::csv_header(plan)),
        [&](std::size_t i) {
            return runner::without_digest(
                runner::csv_row(plan, plan.run(i), 0, "ok", made_up(i), track(i)));
        },
        [&](std::size_t i) {
            return "./pucksim run " + std::string(argv[2]) + " --seed " +
                   std::to_string(plan.run(i).seed) +
                   " --start=" + runner::start_text(plan.run(i).start) + " --duration 60";
        },
        track};
    std::ofstream out(argv[1], std::ios::binary);
    const auto began = std::chrono::steady_clock::now();
    runner::put_sweep_page(plan, input, [&](std::string_view piece) { out << piece; });
    out.close();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    std::printf("%zu runs, the page written in %.2f s\n", plan.size(), took.count());
    return out ? 0 : 1;
}
