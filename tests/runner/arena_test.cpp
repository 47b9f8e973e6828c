// The arena script a run leaves (arena.m), run in plain Octave: what it draws is what
// the world holds, where the world holds it, in each frame seen from above.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "octave.hpp"
#include "run_program.hpp"
#include "world_text.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::bin_dir;
using testing_support::ProgramRun;
using testing_support::run_program;
using testing_support::TempDir;
using testing_support::write_file;

// Stands in for Octave's print: lists the objects of the figure instead of drawing it.
const char* const listingPrint = R"(function print(varargin)
  printf('labels %s|%s\n', get(get(gca, 'xlabel'), 'string'), get(get(gca, 'ylabel'), 'string'));
  kids = get(gca, 'children');
  for k = numel(kids):-1:1
    h = kids(k);
    kind = get(h, 'type');
    if strcmp(kind, 'text')
      p = get(h, 'position');
      printf('text %s|%.4f %.4f\n', get(h, 'string'), p(1), p(2));
    elseif any(strcmp(kind, {'line', 'patch'}))
      printf('%s |', kind); printf(' %.4f', get(h, 'xdata')); printf(' |');
      printf(' %.4f', get(h, 'ydata')); printf('\n');
    end
  end
end
)";

struct Drawn {
    std::string kind;  // line, patch or text
    std::vector<double> across;
    std::vector<double> up;
    std::string label;  // of a text
};

struct Box {
    double left, right, bottom, top;
};

Box bounds(const Drawn& d) {
    const auto [left, right] = std::minmax_element(d.across.begin(), d.across.end());
    const auto [bottom, top] = std::minmax_element(d.up.begin(), d.up.end());
    return {*left, *right, *bottom, *top};
}

std::vector<double> numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> values;
    for (double v; in >> v;) {
        values.push_back(v);
    }
    return values;
}

// The objects arena.m draws, in order, and the axis labels.
std::vector<Drawn> drawn(const std::string& listing, std::string& labels) {
    std::vector<Drawn> all;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("labels ")) {
            labels = line.substr(7);
        } else if (line.starts_with("text ")) {
            const auto bar = line.find('|');
            const auto at = numbers(line.substr(bar + 1));
            all.push_back({"text", {at.at(0)}, {at.at(1)}, line.substr(5, bar - 5)});
        } else if (const auto bar = line.find(" |"); bar != std::string::npos) {
            const auto second = line.find(" |", bar + 2);
            all.push_back({line.substr(0, bar), numbers(line.substr(bar + 2, second - bar - 2)),
                           numbers(line.substr(second + 2)), ""});
        }
    }
    return all;
}

bool near(const Box& a, const Box& b, double tolerance) {
    return std::abs(a.left - b.left) <= tolerance && std::abs(a.right - b.right) <= tolerance &&
           std::abs(a.bottom - b.bottom) <= tolerance && std::abs(a.top - b.top) <= tolerance;
}

std::string listed(const std::vector<Drawn>& all) {
    std::string text;
    for (const auto& d : all) {
        const Box b = bounds(d);
        text += d.kind + " " + d.label + " [" + std::to_string(b.left) + ", " +
                std::to_string(b.right) + "] x [" + std::to_string(b.bottom) + ", " +
                std::to_string(b.top) + "]\n";
    }
    return text;
}

// Both worlds hold the same scene, laid out in their own axes, so that seen from above
// it is one picture: across -0.4 to 0.8 and up -0.3 to 0.5 the arena's floor, a box, a
// barrel, a light, a robot standing by, and the robot that runs starting at 0, 0.
const struct {
    const char* frame;
    const char* labels;
    const char* world;
} worlds[] = {
    {"ENU", "x (m)|y (m)", R"(
RectangleArena { translation 0.2 0.1 0 floorSize 1.2 0.8 }
WoodenBox { translation 0.5 -0.2 0.05 size 0.1 0.2 0.1 }
OilBarrel { translation 0.3 0.3 0 radius 0.05 }
PointLight { location -0.2 0.3 0.1 }
E-puck { translation 0 0 0 controller "line_counts"
  turretSlot [ GPS { name "gps" } Compass { name "comp1" } ] }
E-puck { translation -0.2 -0.2 0 name "bystander" controller "none" }
)"},
    {"NUE", "z (m)|x (m)", R"(
RectangleArena { translation 0.1 0 0.2 rotation 1 0 0 -1.5708 floorSize 0.8 1.2 }
WoodenBox { translation -0.2 0.05 0.5 rotation 1 0 0 -1.5708 size 0.2 0.1 0.1 }
OilBarrel { translation 0.3 0 0.3 rotation 1 0 0 -1.5708 radius 0.05 }
PointLight { location 0.3 0.1 -0.2 }
E-puck { translation 0 0 0 rotation 1 0 0 -1.5708 controller "line_counts"
  turretSlot [ GPS { name "gps" } Compass { name "comp1" } ] }
E-puck { translation -0.2 0 -0.2 rotation 1 0 0 -1.5708 name "bystander" controller "none" }
)"},
};

TEST(ArenaScript, DrawsWhatTheWorldHoldsWhereItHoldsIt) {
    for (const auto& w : worlds) {
        SCOPED_TRACE(w.frame);
        TempDir dir;
        write_file(dir / "scene.wbt", testing_support::world_text(w.frame, w.world));
        const auto run = run_program(ProgramRun{
            bin_dir() / "pucksim-runner",
            {"run", "line_counts", "--world", "scene.wbt", "--duration", "1", "--out", "out"},
            dir.path(),
            {}});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        write_file(dir / "out" / "print.m", listingPrint);
        const auto octave = testing_support::run_octave(dir / "out", "source('arena.m');");
        ASSERT_EQ(octave.exitStatus, 0) << octave.err;
        std::string labels;
        const auto all = drawn(octave.out, labels);
        EXPECT_EQ(labels, w.labels);

        const auto count = [&](const std::string& kind, const Box& expected, double tolerance) {
            return std::count_if(all.begin(), all.end(), [&](const Drawn& d) {
                return d.kind == kind && near(bounds(d), expected, tolerance);
            });
        };
        const double r = 0.037;  // the e-puck's body
        const struct {
            const char* what;
            const char* kind;
            Box at;
        } expected[] = {
            {"the arena's floor", "line", {-0.4, 0.8, -0.3, 0.5}},
            {"the box", "patch", {0.45, 0.55, -0.3, -0.1}},
            {"the barrel", "patch", {0.25, 0.35, 0.25, 0.35}},
            {"the light", "line", {-0.2, -0.2, 0.3, 0.3}},
            {"the robot standing by", "line", {-0.2 - r, -0.2 + r, -0.2 - r, -0.2 + r}},
        };
        for (const auto& e : expected) {
            EXPECT_EQ(count(e.kind, e.at, 0.005), 1) << e.what << " in\n" << listed(all);
        }
        // The running robot is drawn at its start and its end, not as a robot standing by.
        std::vector<std::string> texts;
        for (const auto& d : all) {
            if (d.kind == "text") {
                texts.push_back(d.label);
            }
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"light", "bystander", "start", "end"}));
    }
}

// The picture's own pixels, not its script: the end's marker (drawn in red over the start's,
// the run being too short to move) leans the way the robot faces, so that of two runs
// facing opposite ways along an axis, its red pixels lie further that way in the one that
// faces it. A picture mirrored, or its marker turned the wrong way, swaps them.
TEST(ArenaPicture, TheHeadingMarkerPointsTheWayTheRobotFaces) {
    const struct {
        const char* towards;
        const char* heading;  // that way
        const char* away;     // the other way
        int axis;             // 0: across (pixels to the right), 1: up (pixels upwards)
    } cases[] = {
        {"up the picture", "1.5708", "-1.5708", 1},
        {"across it", "0", "3.1416", 0},
        {"up and across", "1.0", "-2.1416", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.towards);
        TempDir dir;
        double mean[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
            const std::string out = side == 0 ? "towards" : "away";
            const auto run = run_program(
                ProgramRun{bin_dir() / "pucksim-runner",
                           {"run", "line_counts",
                            "--start=0.1,0," + std::string(side == 0 ? c.heading : c.away),
                            "--duration", "0.1", "--out", out},
                           dir.path(),
                           {}});
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            // Rows count down the picture, so up is the negated row.
            const auto octave = testing_support::run_octave(
                dir / out,
                "p = imread('arena.png'); [y, x] = find(p(:,:,1) > 150 & p(:,:,2) < 60 & "
                "p(:,:,3) < 60); printf('%.3f %.3f\\n', mean(x), -mean(y));");
            const auto at = numbers(octave.out);
            ASSERT_EQ(at.size(), 2u) << octave.out << octave.err;
            mean[side] = at[static_cast<std::size_t>(c.axis)];
        }
        EXPECT_GT(mean[0], mean[1] + 2)
            << "the marker's pixels, facing " << c.heading << " against " << c.away;
    }
}

}  // namespace
