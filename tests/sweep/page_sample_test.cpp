// The runs a sweep's page shows of a sweep too large for it: seeds thinned first, then
// starts, never more than the page holds, and each run shown of the steps it says.
#include <gtest/gtest.h>

#include <string>

#include "run_program.hpp"
#include "sweep/sweep_page.hpp"
#include "sweep/sweep_plan.hpp"

namespace {

using namespace testing_support;

TEST(PageSample, SeedsAreThinnedFirstThenStartsWithinWhatThePageHolds) {
    TempDir dir;
    write_file(dir / "floor.wbt",
               "#VRML_SIM R2023b utf8\nRectangleArena { floorSize 2 2 }\n"
               "PointLight { location 0.5 0 0.03 }\nE-puck { }\n");
    const struct {
        int starts;
        long long seeds;
        std::size_t most, everySeed, everyStart, runs;
    } cases[] = {
        {10, 10, 1000, 1, 1, 100},      // within: every run
        {10, 1000, 1000, 10, 1, 1000},  // the seeds alone thinned
        {1000, 1, 100, 1, 10, 100},     // one seed: the starts thinned
        {7, 3, 5, 3, 2, 4},             // one seed of each start is still too many
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.starts) + " starts x " + std::to_string(c.seeds) +
                     " seeds within " + std::to_string(c.most));
        runner::SweepRequest request;
        request.controllers = {"vehicle_divisive"};
        request.worlds = {(dir / "floor.wbt").string()};
        request.starts = c.starts;
        request.seeds = std::pair<long long, long long>{1, c.seeds};
        const runner::SweepPlan plan(request);
        const auto sample = runner::page_sample(plan, c.most);
        EXPECT_EQ(sample.seeds, c.everySeed);
        EXPECT_EQ(sample.starts, c.everyStart);
        EXPECT_EQ(sample.runs, c.runs);
        std::size_t shown = 0;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            if (sample.shows(plan, i)) {
                ++shown;
                const auto run = plan.run(i);
                EXPECT_EQ((run.seed - 1) % static_cast<long long>(c.everySeed), 0) << i;
            }
        }
        EXPECT_EQ(shown, c.runs);
        EXPECT_LE(shown, c.most);
    }
}

}  // namespace
