// The tracks a sweep keeps of its runs: each thinned at even steps with both ends, every
// number reading back the same; their entries in sweep.tracks and their rows in
// tracks.csv found again run by run; and the path the page draws from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/run_track.hpp"
#include "common/runner_error.hpp"
#include "run_program.hpp"
#include "sweep/row_store.hpp"
#include "sweep/sweep_tracks.hpp"
#include "sweep_support.hpp"

namespace {

namespace fs = std::filesystem;
using runner::RowStore;
using runner::Track;
using namespace sweep_testing;

// Points 0.032 s apart from time 0, so a point's index can be had back from its time. The sevenths
// in y mostly have no short decimal form. Zero points give an empty track.
Track straight_track(std::size_t points) {
    Track track;
    for (std::size_t k = 0; k < points; ++k) {
        const double t = static_cast<double>(k) * 0.032;
        track.points.push_back({t, {0.1 * t, -0.3 + t / 7.0, 0.0}, 0.01 * t - 3.0});
    }
    return track;
}

// Fields of a kept row are run, time, x, y, z and heading, so last[2] is x and last[5] the
// heading.
TEST(KeptTrack, ThinnedAtEvenStepsWithBothEndsAndReadsBackTheSame) {
    const struct {
        // 1876 points have 1875 steps to share among 499 gaps, about 3.76 each, so gaps of 3 and 4
        // are expected. With 501 points a single gap is 2 and the rest are 1.
        std::size_t points, most, kept;
    } cases[] = {{1876, 500, 500}, {501, 500, 500}, {500, 500, 500}, {3, 500, 3},
                 {1, 500, 1},      {1876, 2, 2},    {0, 500, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + " points, at most " + std::to_string(c.most));
        const Track track = straight_track(c.points);
        const auto lines = split_lines(runner::kept_rows(7, track, c.most));
        ASSERT_EQ(lines.size(), c.kept);
        std::vector<double> times;
        for (const auto& line : lines) {
            const auto fields = split(line);
            ASSERT_EQ(fields.size(), 6u) << line;
            EXPECT_EQ(fields[0], "7");
            times.push_back(std::stod(fields[1]));
        }
        if (c.kept == 0) {
            continue;
        }
        const auto last = split(lines.back());
        // Exact comparison on purpose: the printed decimals must parse to the very same double,
        // not to a near one.
        EXPECT_EQ(times.front(), 0.0);
        EXPECT_EQ(times.back(), track.points.back().time);
        EXPECT_EQ(std::stod(last[2]), track.points.back().position[0]);
        EXPECT_EQ(std::stod(last[5]), track.points.back().heading);
        // Even steps: no gap more than one point wider than another.
        std::vector<long> gaps;
        for (std::size_t i = 1; i < times.size(); ++i) {
            // Rounding takes out the floating-point error of the subtraction: times 0.096 s apart
            // make a gap of 3 points.
            gaps.push_back(std::lround((times[i] - times[i - 1]) / 0.032));
        }
        if (!gaps.empty()) {
            const auto [least, most] = std::minmax_element(gaps.begin(), gaps.end());
            EXPECT_LE(*most - *least, 1);
            // A gap of 0 would mean that a point was kept twice.
            EXPECT_GE(*least, 1);
        }
    }
}

// A run's later entry (it was run again after a stop) stands for it; an entry cut short as
// it was written, and what follows, is not read.
TEST(KeptTrack, EntriesOfTheJournalAreFoundAgainTheLastOfEachRunStanding) {
    TempDir dir;
    const std::string head = "plan\nrows\n";
    std::string text = head;
    std::vector<std::string> rows;
    std::vector<std::size_t> at;
    // The sizes differ as rows grows: run 3 gets 7 points, run 1 gets 6, and run 3 again gets 9.
    // The two entries of run 3 therefore cannot be mistaken for each other.
    for (const std::size_t run : {3u, 1u, 3u}) {
        rows.push_back(runner::kept_rows(run, straight_track(4 + run + rows.size()), 500));
        std::size_t rowsAt = 0;
        const std::string entry = runner::track_entry(run, rows.back(), rowsAt);
        at.push_back(text.size() + rowsAt);
        text += entry;
    }
    const std::size_t whole = text.size();
    std::size_t ignored = 0;
    // Only the first 30 characters of run 2's entry are written. The index must return the end of
    // the last whole entry, which was noted before this was added.
    text += runner::track_entry(2, rows[0], ignored).substr(0, 30);
    write_file(dir / "sweep.tracks", text);
    RowStore store(5);
    const std::size_t file = store.add_file(dir / "sweep.tracks");
    EXPECT_EQ(runner::index_track_entries(text, head.size(), store, file), whole);
    // Three whole entries but two runs, since the second entry of run 3 replaces the first.
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(store.row(1), rows[1]);
    EXPECT_EQ(store.row(3), rows[2]);
    EXPECT_FALSE(store.has(2));
}

TEST(KeptTrack, TracksCsvIsReadRunByRunAndAWrongRowNamed) {
    TempDir dir;
    // Run 1 is left out, to show that a gap in the run numbers is accepted and that the run is
    // then absent from the store.
    const std::string good = runner::tracks_header() +
                             runner::kept_rows(0, straight_track(3), 500) +
                             runner::kept_rows(2, straight_track(2), 500);
    write_file(dir / "tracks.csv", good);
    RowStore store(3);
    runner::index_tracks(good, 0, "'tracks.csv'", 3, store, store.add_file(dir / "tracks.csv"));
    EXPECT_EQ(store.row(0), runner::kept_rows(0, straight_track(3), 500));
    EXPECT_EQ(store.row(2), runner::kept_rows(2, straight_track(2), 500));
    EXPECT_FALSE(store.has(1));

    const std::string row0 = runner::kept_rows(0, straight_track(1), 500);
    const std::string row1 = runner::kept_rows(1, straight_track(1), 500);
    const struct {
        std::string what, text, message;
    } cases[] = {
        {"another header", "run,t\n" + row0, "'tracks.csv', line 1: expected the header"},
        {"a run beyond", runner::tracks_header() + runner::kept_rows(3, straight_track(1), 500),
         "'tracks.csv', line 2: expected a row run,time,x,y,z,heading of a run below 3"},
        {"a run's rows apart", runner::tracks_header() + row0 + row1 + row0,
         "'tracks.csv', line 4: run 0 again, apart from its other rows"},
        {"a last row cut short", runner::tracks_header() + row0.substr(0, row0.size() - 1),
         "'tracks.csv', line 2: expected a row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No file is added to this store, so the error has to come from the text passed in.
        RowStore bad(3);
        try {
            runner::index_tracks(c.text, 0, "'tracks.csv'", 3, bad, 0);
            ADD_FAILURE() << "accepted";
        } catch (const runner::RunnerError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// In tenths of a millimetre: ENU x across and y up; a y-up world z across and x up.
TEST(KeptTrack, PagePathIsInThePicturesAxes) {
    // Positions are rounded to whole units and each stands by itself, not as a step from the one
    // before: z -0.45678 m becomes -4568 and x 0.2 m becomes 2000. The heading is that of the last
    // point, to four decimals. With no rows the path is null, not an empty list.
    Track track;
    track.points = {{0, {0.1234, 0.0, -0.5}, 0.0}, {0.032, {0.2, 0.0, -0.45678}, 1.23456}};
    const std::string rows = runner::kept_rows(0, track, 500);
    EXPECT_EQ(runner::page_path(rows, pucksim::Frame::nue, 500).dump(),
              R"({"h":1.2346,"p":[-5000,1234,-4568,2000]})");
    EXPECT_EQ(runner::page_path(rows, pucksim::Frame::enu, 500).dump(),
              R"({"h":1.2346,"p":[1234,0,2000,0]})");
    EXPECT_TRUE(runner::page_path("", pucksim::Frame::enu, 500).is_null());
}

}  // namespace
