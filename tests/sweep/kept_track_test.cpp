// The track a sweep keeps of each run: thinned at even steps with both ends, every number
// reading back the same; and the path the page draws from it, in the picture's axes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "run_program.hpp"
#include "sweep_tracks.hpp"
#include "track.hpp"

namespace {

namespace fs = std::filesystem;
using runner::Track;
using testing_support::TempDir;

Track straight_track(std::size_t points) {
    Track track;
    for (std::size_t k = 0; k < points; ++k) {
        const double t = static_cast<double>(k) * 0.032;
        track.points.push_back({t, {0.1 * t, -0.3 + t / 7.0, 0.0}, 0.01 * t - 3.0});
    }
    return track;
}

TEST(KeptTrack, ThinnedAtEvenStepsWithBothEndsAndReadsBackTheSame) {
    const struct {
        std::size_t points;
        std::size_t kept;
    } cases[] = {{1876, 500}, {501, 500}, {500, 500}, {3, 3}, {1, 1}};
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        const Track track = straight_track(c.points);
        const fs::path kept = dir.path() / (std::to_string(c.points) + ".csv");
        runner::keep_track(track, kept);
        const Track back = runner::read_track(kept);
        ASSERT_EQ(back.points.size(), c.kept);
        EXPECT_EQ(back.points.front().time, track.points.front().time);
        EXPECT_EQ(back.points.back().time, track.points.back().time);
        EXPECT_EQ(back.points.back().position, track.points.back().position);
        EXPECT_EQ(back.points.back().heading, track.points.back().heading);
        // Even steps: no gap more than one point wider than another.
        std::size_t least = c.points;
        std::size_t most = 0;
        for (std::size_t i = 1; i < back.points.size(); ++i) {
            const auto gap = static_cast<std::size_t>(
                std::lround((back.points[i].time - back.points[i - 1].time) / 0.032));
            least = std::min(least, gap);
            most = std::max(most, gap);
        }
        EXPECT_LE(most - std::min(least, most), 1u);
    }
    runner::keep_track(Track{}, dir.path() / "none.csv");
    EXPECT_FALSE(fs::exists(dir.path() / "none.csv"));
}

// In tenths of a millimetre: ENU x across and y up; a y-up world z across and x up.
TEST(KeptTrack, PagePathIsInThePicturesAxes) {
    TempDir dir;
    Track track;
    track.points = {{0, {0.1234, 0.0, -0.5}, 0.0}, {0.032, {0.2, 0.0, -0.45678}, 1.23456}};
    const fs::path kept = dir.path() / "0.csv";
    runner::keep_track(track, kept);
    const auto yUp = runner::page_path(kept, pucksim::Frame::nue, 500);
    EXPECT_EQ(yUp.dump(), R"({"h":1.2346,"p":[-5000,1234,-4568,2000]})");
    const auto enu = runner::page_path(kept, pucksim::Frame::enu, 500);
    EXPECT_EQ(enu.dump(), R"({"h":1.2346,"p":[1234,0,2000,0]})");
    EXPECT_TRUE(runner::page_path(dir.path() / "missing.csv", pucksim::Frame::enu, 500).is_null());
}

}  // namespace
