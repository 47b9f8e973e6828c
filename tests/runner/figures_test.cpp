// The figures of a log as the runner draws them (figures.m, then gnuplot), read back from
// what was handed to gnuplot and from the picture it drew: tick labels that keep apart in
// a short subplot, keys that hold no data, every point in range, and equal axes at one scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "octave.hpp"
#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::source_dir;
using testing_support::TempDir;
using testing_support::write_file;

// Five short subplots (a column from 0 to 0.15 among them) with lines that leave different
// corners free; one plot whose lines leave none; two paths at equal scale.
const char* const fixtureLog = R"(
time = (0:0.1:60)';
small = 0.15 * time / 60;
half = small / 2;
high = 4000 + 60 * sin(7 * time);
dip = high - 1800 * exp(-((time - 25) / 3) .^ 2);
fall = 0.3 + 0.47 * (time < 3);
late = 0.3 + 0.45 * (time < 3.5);
tiny = 0.001 * sin(time);
left = 500 + 290 * (1 - exp(-time / 2));
right = 500 + 280 * (1 - exp(-max(time - 3, 0) / 1.5));
figure(1);
subplot(5, 1, 1); plot(time, small, time, half); grid(); title('small, half');
subplot(5, 1, 2); plot(time, high, time, dip); grid(); ylabel('high, dip');
subplot(5, 1, 3); plot(time, fall, time, late); grid(); title('fall, late');
subplot(5, 1, 4); plot(time, tiny); grid(); title('tiny');
subplot(5, 1, 5); plot(time, left, time, right); grid(); title('left, right');
legend('inL', 'inR');
xlabel(sprintf('A = %5.2f, B = %5.2f,\n offset = %5.2f', 250, 100, 500));
up = mod((1:numel(time))', 2);
down = 1 - up;
figure(2);
plot(time, up, time, down); grid(); xlabel('time'); ylabel('up, down');
angle = linspace(0, pi / 2, 300)';
x1 = 0.3 * (1 - cos(angle));
y1 = 0.3 * sin(angle);
x2 = 0.29 * (1 - cos(angle));
y2 = 0.31 * sin(angle);
figure(3);
plot(x1, y1, 'r', x2, y2, 'b'); axis('square'); axis('equal'); grid;
xlabel('z (m)'); ylabel('x (m)'); title('paths');
)";

constexpr int figureCount = 3;

struct Ticks {
    double first = 0, step = 0, last = 0;
    int count() const { return static_cast<int>(std::lround((last - first) / step)) + 1; }
};

struct Point {
    double x, y;
};

// One axes as handed to gnuplot: its plot box (fractions of the picture), its ranges,
// ticks and lines, and whether it has a key.
struct Axes {
    double left = 0, right = 0, bottom = 0, top = 0;
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    Ticks x, y;
    bool key = false;
    std::vector<std::vector<Point>> lines;
};

struct Script {
    int width = 0, height = 0;
    std::vector<Axes> axes;
};

void read_setting(Axes& a, const std::string& line) {
    std::sscanf(line.c_str(), "set lmargin at screen %lf", &a.left);
    std::sscanf(line.c_str(), "set rmargin at screen %lf", &a.right);
    std::sscanf(line.c_str(), "set bmargin at screen %lf", &a.bottom);
    std::sscanf(line.c_str(), "set tmargin at screen %lf", &a.top);
    std::sscanf(line.c_str(), "set xrange [%lf:%lf]", &a.xlo, &a.xhi);
    std::sscanf(line.c_str(), "set yrange [%lf:%lf]", &a.ylo, &a.yhi);
    std::sscanf(line.c_str(), "set xtics %lf, %lf, %lf", &a.x.first, &a.x.step, &a.x.last);
    std::sscanf(line.c_str(), "set ytics %lf, %lf, %lf", &a.y.first, &a.y.step, &a.y.last);
    if (line.starts_with("set key at screen")) {
        a.key = true;
    }
}

Script parse_script(const std::string& text) {
    Script script;
    std::istringstream lines(text);
    std::vector<Point>* block = nullptr;
    for (std::string line; std::getline(lines, line);) {
        if (block != nullptr && line == "EOD") {
            block = nullptr;
        } else if (block != nullptr) {
            Point p{};
            std::istringstream(line) >> p.x >> p.y;
            block->push_back(p);
        } else if (line.starts_with("set terminal")) {
            std::sscanf(line.c_str() + line.find(" size "), " size %d,%d", &script.width,
                        &script.height);
        } else if (line == "reset") {
            script.axes.emplace_back();
        } else if (line.starts_with("$f") && !script.axes.empty()) {
            block = &script.axes.back().lines.emplace_back();
        } else if (!script.axes.empty()) {
            read_setting(script.axes.back(), line);
        }
    }
    return script;
}

struct Picture {
    int width = 0, height = 0;
    std::string rgb;  // row by row from the top, three bytes a pixel
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (y * width + x);
    }
    bool dark(int x, int y) const {
        const auto* p = at(x, y);
        return p[0] < 128 && p[1] < 128 && p[2] < 128;
    }
    // The colour figures.m gives a key's box, and nothing else.
    bool key_grey(int x, int y) const {
        const auto* p = at(x, y);
        return p[0] == 0xb0 && p[1] == 0xb0 && p[2] == 0xb0;
    }
};

// An axes' plot box in pixels of its picture, rows counted from the top.
struct PixelBox {
    double left, right, top, bottom;
};

PixelBox pixel_box(const Axes& a, const Script& s) {
    return {a.left * s.width, a.right * s.width, (1 - a.top) * s.height, (1 - a.bottom) * s.height};
}

Point to_pixels(const Axes& a, const Script& s, Point p) {
    const PixelBox b = pixel_box(a, s);
    return {b.left + (p.x - a.xlo) / (a.xhi - a.xlo) * (b.right - b.left),
            b.bottom - (p.y - a.ylo) / (a.yhi - a.ylo) * (b.bottom - b.top)};
}

struct Run {
    int first, last;
};

// The runs of marked places; runs at most `merge` places apart are joined as one.
std::vector<Run> runs(const std::vector<bool>& marked, int merge) {
    std::vector<Run> found;
    for (int i = 0; i < static_cast<int>(marked.size()); ++i) {
        if (!marked[static_cast<std::size_t>(i)]) {
            continue;
        }
        if (!found.empty() && i - found.back().last <= merge + 1) {
            found.back().last = i;
        } else {
            found.push_back({i, i});
        }
    }
    return found;
}

int least_gap(const std::vector<Run>& found) {
    int gap = 1 << 20;
    for (std::size_t k = 1; k < found.size(); ++k) {
        gap = std::min(gap, found[k].first - found[k - 1].last - 1);
    }
    return gap;
}

// Which rows (or columns) from `from` to `to` hold a dark pixel between `across0` and
// `across1`.
std::vector<bool> dark_lines(const Picture& p, int from, int to, int across0, int across1,
                             bool rows) {
    std::vector<bool> marked(static_cast<std::size_t>(std::max(0, to - from)));
    to = std::min(to, rows ? p.height : p.width);
    across1 = std::min(across1, rows ? p.width : p.height);
    for (int i = std::max(0, from); i < to; ++i) {
        for (int j = std::max(0, across0); j < across1; ++j) {
            if (rows ? p.dark(j, i) : p.dark(i, j)) {
                marked[static_cast<std::size_t>(i - from)] = true;
                break;
            }
        }
    }
    return marked;
}

struct Drawn {
    Script script;
    Picture picture;
};

struct Rendered {
    std::string error;  // what went wrong; empty when every figure was drawn
    std::vector<Drawn> figures;
};

// Runs the fixture through figures.m in one Octave session and keeps each figure's gnuplot
// script and picture.
Rendered render_fixture() {
    TempDir dir;
    write_file(dir / "fixture.m", fixtureLog);
    const std::string count = std::to_string(figureCount);
    const std::string code =
        "source('" + (source_dir() / "runner" / "share" / "figures.m").string() +
        "'); source('fixture.m');"
        "for n = 1:" +
        count +
        "; pucksim_print(n, sprintf('figure%d.png', n), []);"
        " copyfile(pucksim_gnuplot(end).script, sprintf('figure%d.gp', n)); end;"
        "pucksim_finish();"
        "for n = 1:" +
        count +
        "; fid = fopen(sprintf('figure%d.rgb', n), 'w');"
        " fwrite(fid, permute(imread(sprintf('figure%d.png', n)), [3 2 1])); fclose(fid); end";
    const auto result = testing_support::run_octave(dir.path(), code);
    Rendered rendered;
    if (result.exitStatus != 0) {
        rendered.error = result.out + result.err;
        return rendered;
    }
    for (int n = 1; n <= figureCount; ++n) {
        const std::string name = "figure" + std::to_string(n);
        Drawn d{parse_script(read_file(dir / (name + ".gp"))), {}};
        d.picture = {d.script.width, d.script.height, read_file(dir / (name + ".rgb"))};
        if (d.picture.rgb.size() !=
            3u * static_cast<unsigned>(d.picture.width) * static_cast<unsigned>(d.picture.height)) {
            rendered.error = name + ": the picture is not the size the script asks for";
        }
        rendered.figures.push_back(std::move(d));
    }
    return rendered;
}

// The fixture, drawn once for all the tests here.
const std::vector<Drawn>& drawn() {
    static const Rendered rendered = render_fixture();
    EXPECT_EQ(rendered.error, "");
    EXPECT_EQ(rendered.figures.size(), static_cast<std::size_t>(figureCount));
    return rendered.figures;
}

// The widest label of `t`: the ends, with the decimals of the step.
int widest_label(const Ticks& t) {
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(t.step) + 1e-9)));
    const auto chars = [&](double v) { return std::snprintf(nullptr, 0, "%.*f", decimals, v); };
    return std::max(chars(t.first), chars(t.last));
}

TEST(Figures, TickLabelsOfEveryAxisKeepApart) {
    const auto& figures = drawn();
    ASSERT_EQ(figures.size(), static_cast<std::size_t>(figureCount));
    ASSERT_EQ(figures[0].script.axes.size(), 5u);
    for (std::size_t f = 0; f < figures.size(); ++f) {
        const auto& [script, picture] = figures[f];
        for (std::size_t k = 0; k < script.axes.size(); ++k) {
            SCOPED_TRACE("figure " + std::to_string(f + 1) + ", axes " + std::to_string(k + 1));
            const Axes& a = script.axes[k];
            const PixelBox b = pixel_box(a, script);
            ASSERT_GT(a.y.step, 0);
            ASSERT_GT(a.x.step, 0);
            EXPECT_GE(a.y.count(), 3);
            EXPECT_GE(a.x.count(), 3);
            // Up the axis: the strip between the y label and the tick marks, where each
            // tick's label must stand apart from the next.
            const int x0 = static_cast<int>(b.left) - 14 - 10 * widest_label(a.y);
            const auto up = runs(
                dark_lines(picture, static_cast<int>(b.top) - 14, static_cast<int>(b.bottom) + 10,
                           x0, static_cast<int>(b.left) - 10, true),
                0);
            EXPECT_EQ(static_cast<int>(up.size()), a.y.count());
            EXPECT_GE(least_gap(up), 4);
            // Along the axis, below the tick marks: a label's letters are close together,
            // two labels far apart.
            const int half = 5 * widest_label(a.x) + 10;
            const auto along =
                runs(dark_lines(picture, static_cast<int>(b.left) - half,
                                static_cast<int>(b.right) + half, static_cast<int>(b.bottom) + 12,
                                static_cast<int>(b.bottom) + 34, false),
                     6);
            EXPECT_EQ(static_cast<int>(along.size()), a.x.count());
            EXPECT_GE(least_gap(along), 10);
        }
    }
}

struct KeyBox {
    int left = -1, right = -1, top = -1, bottom = -1;
    bool found() const { return left >= 0 && top >= 0; }
};

// The key's box drawn for axes `a`: the long grey lines level with its plot box and right
// of its left edge.
KeyBox find_key(const Axes& a, const Script& s, const Picture& p) {
    const PixelBox b = pixel_box(a, s);
    KeyBox key;
    const int from = std::max(0, static_cast<int>(b.top) - 3);
    const int to = std::min(p.height, static_cast<int>(b.bottom) + 4);
    for (int y = from; y < to; ++y) {
        int grey = 0;
        for (int x = static_cast<int>(b.left); x < p.width; ++x) {
            grey += p.key_grey(x, y);
        }
        if (grey >= 20) {
            key.top = key.top < 0 ? y : key.top;
            key.bottom = y;
        }
    }
    for (int x = static_cast<int>(b.left); key.top >= 0 && x < p.width; ++x) {
        int grey = 0;
        for (int y = key.top; y <= key.bottom; ++y) {
            grey += p.key_grey(x, y);
        }
        if (grey >= 10) {
            key.left = key.left < 0 ? x : key.left;
            key.right = x;
        }
    }
    return key;
}

bool inside(const KeyBox& k, Point p) {
    return p.x > k.left + 1 && p.x < k.right - 1 && p.y > k.top + 1 && p.y < k.bottom - 1;
}

// The first place, a data point or a pixel along a line between two, that lies in `key`.
std::string first_in_key(const Axes& a, const Script& s, const KeyBox& key) {
    for (const auto& line : a.lines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            const Point p = to_pixels(a, s, line[i]);
            const Point q = to_pixels(a, s, i + 1 < line.size() ? line[i + 1] : line[i]);
            const int steps = 1 + static_cast<int>(std::hypot(q.x - p.x, q.y - p.y));
            for (int t = 0; t <= steps; ++t) {
                const double u = static_cast<double>(t) / steps;
                if (inside(key, {p.x + u * (q.x - p.x), p.y + u * (q.y - p.y)})) {
                    return std::to_string(line[i].x) + ", " + std::to_string(line[i].y);
                }
            }
        }
    }
    return "";
}

TEST(Figures, NoKeyHoldsALineOrAPoint) {
    const auto& figures = drawn();
    ASSERT_EQ(figures.size(), static_cast<std::size_t>(figureCount));
    int keys = 0;
    for (std::size_t f = 0; f < figures.size(); ++f) {
        const auto& [script, picture] = figures[f];
        for (std::size_t k = 0; k < script.axes.size(); ++k) {
            SCOPED_TRACE("figure " + std::to_string(f + 1) + ", axes " + std::to_string(k + 1));
            const Axes& a = script.axes[k];
            const KeyBox key = find_key(a, script, picture);
            EXPECT_EQ(key.found(), a.key);
            if (!key.found()) {
                continue;
            }
            ++keys;
            EXPECT_LT(key.right, picture.width - 1);
            EXPECT_EQ(first_in_key(a, script, key), "")
                << "key at columns " << key.left << "-" << key.right << ", rows " << key.top << "-"
                << key.bottom;
        }
    }
    // All but the tiny one, named by a single line.
    EXPECT_EQ(keys, 6);
}

TEST(Figures, EveryPointInRangeAndEqualAxesAtOneScale) {
    const auto& figures = drawn();
    ASSERT_EQ(figures.size(), static_cast<std::size_t>(figureCount));
    for (std::size_t f = 0; f < figures.size(); ++f) {
        const auto& script = figures[f].script;
        for (const Axes& a : script.axes) {
            for (const auto& line : a.lines) {
                for (const Point& p : line) {
                    ASSERT_TRUE(p.x >= a.xlo && p.x <= a.xhi && p.y >= a.ylo && p.y <= a.yhi)
                        << "figure " << f + 1 << ": " << p.x << ", " << p.y;
                }
            }
        }
    }
    const Script& paths = figures[2].script;
    ASSERT_EQ(paths.axes.size(), 1u);
    const PixelBox b = pixel_box(paths.axes[0], paths);
    const Axes& a = paths.axes[0];
    const double across = (b.right - b.left) / (a.xhi - a.xlo);
    const double up = (b.bottom - b.top) / (a.yhi - a.ylo);
    EXPECT_NEAR(across / up, 1.0, 0.005);
}

// ---- an hour's log --------------------------------------------------------------------

// A long log as a light run writes one, a row a line: a noisy wave against time, and a walk
// that stays a while in one place and then moves.
std::string long_log(int rows, std::vector<Point>& wave, std::vector<Point>& walk) {
    std::string text = "%Parameters\nk = 3.000000;\nA = [\n";
    unsigned seed = 7;
    double x = 0;
    double y = 0;
    for (int i = 0; i < rows; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double noise = static_cast<double>(seed >> 8 & 0xffff) / 65536.0 - 0.5;
        if (i % 400 > 390) {
            x += 0.0002 * std::cos(i / 900.0);
            y += 0.0002 * std::sin(i / 700.0);
        }
        char row[160];
        std::snprintf(row, sizeof row, "%f , %f, %f , %f\n", i * 0.032,
                      std::sin(i / 3000.0) + 0.3 * noise, x, y);
        text += row;
        double t = 0, v = 0, px = 0, py = 0;
        std::sscanf(row, "%lf , %lf, %lf , %lf", &t, &v, &px, &py);
        wave.push_back({t, v});
        walk.push_back({px, py});
    }
    return text +
           "];\ntime = A(:,1);\nwave = A(:,2);\nwalkX = A(:,3);\nwalkY = A(:,4);\n"
           "figure(1);\nplot(time, wave);\ntitle('wave');\nfigure(2);\nplot(walkX, walkY);\n";
}

// Pixel columns of the axes' box, each with the least and greatest y of `points` in it.
std::map<int, std::pair<double, double>> envelope(const Axes& a, const Script& s,
                                                  const std::vector<Point>& points) {
    std::map<int, std::pair<double, double>> columns;
    for (const Point& p : points) {
        const int c = static_cast<int>(std::floor(to_pixels(a, s, p).x));
        auto [at, added] = columns.try_emplace(c, p.y, p.y);
        at->second = {std::min(at->second.first, p.y), std::max(at->second.second, p.y)};
    }
    return columns;
}

// An hour's log is read with sscanf to the same matrix as Octave's parser makes of it, and
// drawn from far fewer points: a line against time from its envelope over the pixel
// columns, a path without the points that add nothing at its scale.
TEST(Figures, AnHoursLogReadsAsTheParserReadsItAndDrawsFromFewerPoints) {
    TempDir dir;
    std::vector<Point> wave;
    std::vector<Point> walk;
    write_file(dir / "long.m", long_log(112500, wave, walk));
    const std::string code =
        "source('" + (source_dir() / "runner" / "share" / "figures.m").string() +
        "'); pucksim_source('long.m'); fast = A; k_fast = k; clear A k; source('long.m');"
        "printf('same %d %d\\n', isequal(fast, A), isequal(k_fast, k));"
        "for n = 1:2; pucksim_print(n, sprintf('figure%d.png', n), []);"
        " copyfile(pucksim_gnuplot(end).script, sprintf('figure%d.gp', n)); end; pucksim_finish();";
    const auto result = testing_support::run_octave(dir.path(), code);
    ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("same 1 1"), std::string::npos) << result.out;

    const Script line = parse_script(read_file(dir / "figure1.gp"));
    ASSERT_EQ(line.axes.size(), 1u);
    const Axes& a = line.axes[0];
    ASSERT_EQ(a.lines.size(), 1u);
    const PixelBox b = pixel_box(a, line);
    EXPECT_LT(a.lines[0].size(), 4.5 * (b.right - b.left));
    // Each column's extremes drawn, within a pixel (the box is given to five places).
    const auto all = envelope(a, line, wave);
    const auto kept = envelope(a, line, a.lines[0]);
    for (const auto& [column, range] : all) {
        double low = INFINITY;
        double high = -INFINITY;
        for (int c = column - 1; c <= column + 1; ++c) {
            if (const auto k = kept.find(c); k != kept.end()) {
                low = std::min(low, k->second.first);
                high = std::max(high, k->second.second);
            }
        }
        EXPECT_LE(low, range.first + 1e-9) << "column " << column;
        EXPECT_GE(high, range.second - 1e-9) << "column " << column;
    }

    const Script path = parse_script(read_file(dir / "figure2.gp"));
    ASSERT_EQ(path.axes.size(), 1u);
    const auto& drawnPath = path.axes[0].lines.at(0);
    EXPECT_LT(drawnPath.size(), walk.size() / 10);
    // Every point of the walk within a pixel of a point drawn.
    std::map<std::pair<int, int>, std::vector<Point>> near;
    for (const Point& p : drawnPath) {
        const Point q = to_pixels(path.axes[0], path, p);
        near[{static_cast<int>(q.x), static_cast<int>(q.y)}].push_back(q);
    }
    for (const Point& p : walk) {
        const Point q = to_pixels(path.axes[0], path, p);
        double closest = INFINITY;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                const auto cell =
                    near.find({static_cast<int>(q.x) + dx, static_cast<int>(q.y) + dy});
                for (const Point& r : cell == near.end() ? std::vector<Point>{} : cell->second) {
                    closest = std::min(closest, std::hypot(r.x - q.x, r.y - q.y));
                }
            }
        }
        ASSERT_LE(closest, 0.75) << p.x << ", " << p.y;
    }
}

}  // namespace
