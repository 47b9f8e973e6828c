// What both pages are written with: their data inside a script element, their templates
// filled in, their files found or named, a long run's columns packed; the measure a sweep's
// page opens on; the devices' file a run page reads beside its track; and the looks of the
// floors, blocks and walls the arena draws.
#include "page/page_assets.hpp"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "base64_text.hpp"
#include "common/child_process.hpp"
#include "common/experiments.hpp"
#include "common/installed_files.hpp"
#include "common/run_files.hpp"
#include "draw/scene.hpp"
#include "measures/measures.hpp"
#include "page/page_pack.hpp"
#include "page/scene_json.hpp"
#include "run_program.hpp"
#include "world_text.hpp"

namespace {

using nlohmann::json;
using testing_support::TempDir;
using testing_support::write_file;

// Names a user gives a world, a log or a trace line: a "</script>" would end the data's
// element, and a "<!--" then "<script>" hide its real end from the HTML parser.
TEST(PageWriter, DataStaysInsideItsScriptElementAndReadsBackTheSame) {
    const std::vector<std::string> names = {
        "a</script><script>alert(1)</script>.wbt",
        "<!--<script>",
        "x <y & \"z\" \\ </ScRiPt >",
    };
    for (const auto& name : names) {
        const json data = {{"world", name}, {"lines", json::array({name, "ok"})}};
        const std::string text = runner::script_json(data);
        EXPECT_EQ(text.find('<'), std::string::npos) << text;
        EXPECT_EQ(json::parse(text), data) << text;
    }
    // A file name that is not UTF-8 is shown, not refused.
    const std::string text = runner::script_json({{"world", "caf\xe9.wbt"}});
    EXPECT_EQ(json::parse(text)["world"], "caf\xef\xbf\xbd.wbt");
}

// A world named like a mark of the template, or a title holding one, stays as it is.
TEST(PageWriter, MarksAreFilledWhereverTheyStandAndWhatIsPutInIsNotSearched) {
    const std::string page =
        "<title><!--TITLE--></title><h1><!--TITLE--></h1>"
        "<script>/*DATA*/</script><script>/*SCRIPT*/</script>";
    EXPECT_EQ(runner::fill_marks(page,
                                 {{"/*DATA*/", R"({"world":"/*SCRIPT*/"})"},
                                  {"/*SCRIPT*/", "draw();"},
                                  {"<!--TITLE-->", runner::html_text("a<b & <!--TITLE-->")}},
                                 "test.html"),
              "<title>a&lt;b &amp; &lt;!--TITLE--&gt;</title><h1>a&lt;b &amp; &lt;!--TITLE--&gt;"
              "</h1><script>{\"world\":\"/*SCRIPT*/\"}</script><script>draw();</script>");
}

TEST(PageWriter, AMissingFileOrMarkIsNamed) {
    const struct {
        std::function<void()> write;
        std::string message;
    } cases[] = {
        {[] { runner::page_file("no-such-page.js"); },
         "cannot write the page: no page file at '" +
             (runner::data_dir() / "no-such-page.js").string() + "'"},
        {[] {
             runner::fill_marks("<p>/*DATA*/</p>", {{"/*DATA*/", ""}, {"/*SCRIPT*/", ""}},
                                "sweep.html");
         },
         "cannot write the page: the template '" + (runner::data_dir() / "sweep.html").string() +
             "' has no mark /*SCRIPT*/"},
    };
    for (const auto& c : cases) {
        try {
            c.write();
            ADD_FAILURE() << "no error; expected: " << c.message;
        } catch (const runner::RunnerError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The page opens coloured by the experiment's own measure: it must be one of its columns.
TEST(PageWriter, EachExperimentsSweepMeasureIsOneOfItsColumns) {
    for (const auto& e : runner::experiments()) {
        const auto measures = runner::measures_of(e);
        EXPECT_TRUE(std::any_of(measures.begin(), measures.end(),
                                [&](const auto& m) { return m.column == e.sweepMeasure; }))
            << e.controller << ": " << e.sweepMeasure;
    }
}

}  // namespace

namespace {

// A track of three poses, 32 ms apart, as the devices' rows must follow.
runner::Track three_steps() {
    runner::Track track;
    for (const double t : {0.0, 0.032, 0.064}) {
        track.points.push_back({t, {0, 0, 0}, 0});
    }
    return track;
}

const std::string header =
    "t,ps0,ps1,ps2,ps3,ps4,ps5,ps6,ps7,gs0,gs1,gs2,led0,led1,led2,led3,led4,led5,led6,led7,led8,"
    "led9\n";

// Every sensor and LED, ps1 enabled from the second step on and led0 on in the first only.
TEST(DevicesFile, ReadsEachSensorsReadingsAndEachLedsChangesStepByStep) {
    TempDir dir;
    write_file(dir / "devices.csv",
               header +
                   "0,,,,,,,,,,,,0,0,0,0,0,0,0,0,0,0\n"
                   "0.032,71.2,,4095,1e-05,0,5,6,7,855.6,855.6,300,1,0,0,0,0,0,0,0,1,0\n"
                   "0.064,70.9,68.25,4095,1e-05,0,5,6,7,855.6,855.6,300,0,0,0,0,0,0,0,0,1,"
                   "16711680\n");
    const auto devices = runner::read_devices(dir / "devices.csv", three_steps());
    EXPECT_EQ(devices.rows, 3u);
    ASSERT_EQ(devices.sensors.size(), 11u);
    ASSERT_EQ(devices.leds.size(), 10u);
    EXPECT_EQ(devices.sensors[10].name, "gs2");
    const auto& ps0 = devices.sensors[0].values;
    ASSERT_EQ(ps0.size(), 3u);
    EXPECT_TRUE(std::isnan(ps0[0]));
    EXPECT_EQ(ps0[1], 71.2);
    EXPECT_EQ(ps0[2], 70.9);
    const auto& ps1 = devices.sensors[1].values;
    EXPECT_TRUE(std::isnan(ps1[1]));
    EXPECT_EQ(ps1[2], 68.25);
    EXPECT_EQ(devices.sensors[3].values[2], 1e-05);
    const auto changes = [&](std::size_t led) {
        std::vector<std::pair<std::size_t, double>> out;
        for (const auto& c : devices.leds[led].changes) {
            out.emplace_back(c.step, c.value);
        }
        return out;
    };
    using Changes = std::vector<std::pair<std::size_t, double>>;
    EXPECT_EQ(devices.leds[0].name, "led0");
    EXPECT_EQ(changes(0), (Changes{{0, 0}, {1, 1}, {2, 0}}));
    EXPECT_EQ(changes(1), (Changes{{0, 0}}));
    EXPECT_EQ(changes(8), (Changes{{0, 0}, {1, 1}}));
    EXPECT_EQ(changes(9), (Changes{{0, 0}, {2, 16711680}}));

    // A version 2 without ground sensors: its columns as the header names them.
    write_file(dir / "v2.csv", "# pucksim devices\nt,ps0,tof,led1\n0,,,0\n0.032,,1052,255\n");
    const auto v2 = runner::read_devices(dir / "v2.csv", three_steps());
    EXPECT_EQ(v2.rows, 2u);
    ASSERT_EQ(v2.sensors.size(), 2u);
    EXPECT_EQ(v2.sensors[1].name, "tof");
    EXPECT_EQ(v2.sensors[1].values[1], 1052);
}

// No file, an empty one, or one of its header alone: no devices, and nothing said.
TEST(DevicesFile, AMissingOrEmptyFileIsNoDevices) {
    TempDir dir;
    write_file(dir / "empty.csv", "");
    write_file(dir / "header.csv", header);
    for (const std::string name : {"none.csv", "empty.csv", "header.csv"}) {
        const auto devices = runner::read_devices(dir / name, three_steps());
        EXPECT_EQ(devices.rows, 0u) << name;
        EXPECT_TRUE(std::all_of(devices.sensors.begin(), devices.sensors.end(), [](const auto& s) {
            return s.values.empty();
        })) << name;
    }
    std::vector<std::string> problems;
    EXPECT_EQ(runner::devices_beside(dir.path(), three_steps(), problems).rows, 0u);
    EXPECT_TRUE(problems.empty());
}

TEST(DevicesFile, AMalformedFileIsNamedWithItsLineAndReadAsNone) {
    const struct {
        std::string text;
        std::string message;  // after "devices 'PATH', "
    } cases[] = {
        {"time,ps0\n0,\n", "line 1: expected the header t,ps0,...,led9"},
        {"t,ps0,ls0\n0,,\n", "line 1: the column 'ls0' names no device of the robot"},
        {"t,led0,ps0,led0\n", "line 1: the column 'led0' comes twice"},
        {"t,ps0,led0\n0,,0\n0.032,12\n", "line 3: expected 3 fields, as the header has, found 2"},
        {"t,ps0,led0\n0,,0\n0.032,7l.2,0\n",
         "line 3: ps0: expected a reading or nothing, found '7l.2'"},
        {"t,ps0,led0\n0,,0\n0.032,nan,0\n",
         "line 3: ps0: expected a reading or nothing, found 'nan'"},
        {"t,ps0,led0\n0,,\n", "line 2: led0: expected the value it was set to, found ''"},
        // Another run's rows, or a row the track does not have.
        {"t,ps0\n0,\n0.064,\n", "line 3: the time '0.064' is not the track's 0.032 s of that step"},
        {"t,ps0\n0,\n0.032,\n0.064,\n0.096,\n", "line 5: a row past the track's last pose, of 3"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        write_file(dir / "devices.csv", c.text);
        const std::string expected =
            "devices '" + (dir / "devices.csv").string() + "', " + c.message;
        try {
            runner::read_devices(dir / "devices.csv", three_steps());
            ADD_FAILURE() << "no error; expected: " << expected;
        } catch (const runner::RunnerError& e) {
            EXPECT_EQ(e.what(), expected);
        }
        // Beside a run, it is said once, and the page is made without it.
        std::vector<std::string> problems;
        EXPECT_EQ(runner::devices_beside(dir.path(), three_steps(), problems).rows, 0u);
        EXPECT_EQ(problems, std::vector<std::string>{expected + "; the page shows no devices"});
    }
}

// A frames file: each frame kept once from the step it was first drawn at; a long run's at
// most one in so many steps, so its page stays in reach; one that is not a frames file is
// named with its line and the page is made without it.
TEST(FramesFile, KeepsEachFrameOnceFromItsStepAndALongRunsThinned) {
    TempDir dir;
    const std::string framesHeader = "t,width,height,fov,rgb\n";
    const std::string red = ",1,1,0.84,/wAA\n";
    const std::string blue = ",1,1,0.84,AAD/\n";
    write_file(dir / "frames.csv", framesHeader + "0.032" + red + "0.064" + blue);
    const auto frames = runner::read_frames(dir / "frames.csv", three_steps());
    EXPECT_EQ(frames.steps, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(frames.images, (std::vector<std::string>{"/wAA", "AAD/"}));
    EXPECT_EQ(frames.every, 1u);

    // Ten times as many steps as frames kept: a frame in ten at most, red and blue
    // changing every step.
    runner::Track track;
    std::string text = framesHeader;
    for (std::size_t k = 0; k < 10 * runner::maxFramesKept; ++k) {
        track.points.push_back({0.032 * static_cast<double>(k), {0, 0, 0}, 0});
        if (k > 0) {
            char time[32];
            std::snprintf(time, sizeof time, "%.9g", 0.032 * static_cast<double>(k));
            text += time + (k % 2 == 0 ? red : blue);
        }
    }
    write_file(dir / "long.csv", text);
    const auto thinned = runner::read_frames(dir / "long.csv", track);
    EXPECT_EQ(thinned.every, 10u);
    EXPECT_LE(thinned.steps.size(), runner::maxFramesKept);
    EXPECT_GT(thinned.steps.size(), runner::maxFramesKept * 9 / 10);
    for (std::size_t i = 1; i < thinned.steps.size(); ++i) {
        ASSERT_GE(thinned.steps[i] - thinned.steps[i - 1], 10u) << "at frame " << i;
        ASSERT_NE(thinned.images[i], thinned.images[i - 1]) << "at frame " << i;
    }

    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"t,rgb\n", "line 1: expected the header t,width,height,fov,rgb"},
        {framesHeader + "0.032,1,1,0.84\n",
         "line 2: expected 5 fields, the time, width, height, field of view and pixels"},
        {framesHeader + "0.032,2,1,0.84,/wAA\n",
         "line 2: expected a frame's time, sides, field of view and its pixels in base64"},
        {framesHeader + "0.048" + red, "line 2: the time 0.048 s is no step's of the track"},
    };
    for (const auto& c : cases) {
        write_file(dir / "frames.csv", c.text);
        const std::string expected = "frames '" + (dir / "frames.csv").string() + "', " + c.message;
        std::vector<std::string> problems;
        EXPECT_TRUE(runner::frames_beside(dir.path(), three_steps(), problems).images.empty());
        EXPECT_EQ(problems, std::vector<std::string>{expected + "; the page shows no camera"});
    }
}

// A sensor not enabled reads null in the page's data: packed, those runs are kept apart and
// the numbers between them read back exactly.
TEST(PageWriter, AColumnWithNullsPacksAsItsNumbersAndWhereTheNullsStand) {
    const json values = {nullptr, nullptr, 71.2, 68.9, nullptr, 4095, nullptr};
    const json packed = runner::pack_numbers(values);
    ASSERT_TRUE(packed.is_object()) << packed;
    EXPECT_EQ(packed["fixed"], 1);
    EXPECT_EQ(packed["nulls"], json({0, 2, 4, 1, 6, 1}));
    std::vector<json> read;
    long long n = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        n += packed["deltas"][i].get<long long>();
        read.push_back(values[i].is_null() ? json(nullptr) : json(static_cast<double>(n) / 10));
    }
    EXPECT_EQ(json(read), values);
    // Nothing but nulls, or a value that is not a number: as they are.
    for (const json& plain : {json({nullptr, nullptr}), json({nullptr, 1, "x"})}) {
        EXPECT_EQ(runner::pack_numbers(plain), plain);
    }
}

}  // namespace

namespace {

using runner::Point;

// A floor's picture as the page gets it, read back from its PNG.
struct Picture {
    int columns = 0;
    int rows = 0;
    Point low{};
    Point high{};
    std::vector<unsigned char> rgba;

    // The pixel whose square holds (across, up).
    std::array<unsigned char, 4> at(double across, double up) const {
        const int column =
            static_cast<int>((across - low.across) / (high.across - low.across) * columns);
        const int row = static_cast<int>((high.up - up) / (high.up - low.up) * rows);
        const auto* p =
            &rgba.at(4 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                          static_cast<std::size_t>(column)));
        return {p[0], p[1], p[2], p[3]};
    }
};

// The pictures of the scene's floors, as floor_images_json writes them.
std::vector<Picture> pictures_of(const runner::Scene& scene) {
    std::vector<Picture> out;
    for (const json& floor : runner::floor_images_json(scene.floors)) {
        const std::string url = floor["png"];
        const std::string prefix = "data:image/png;base64,";
        EXPECT_EQ(url.substr(0, prefix.size()), prefix);
        const auto file = testing_support::from_base64(url.substr(prefix.size()));
        int width = 0;
        int height = 0;
        int channels = 0;
        const std::unique_ptr<unsigned char, void (*)(void*)> pixels(
            stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height,
                                  &channels, 4),
            stbi_image_free);
        EXPECT_NE(pixels, nullptr) << "not a PNG";
        Picture p{floor["columns"],
                  floor["rows"],
                  {floor["low"][0], floor["low"][1]},
                  {floor["high"][0], floor["high"][1]},
                  {}};
        EXPECT_EQ(width, p.columns);
        EXPECT_EQ(height, p.rows);
        if (pixels) {
            p.rgba.assign(pixels.get(),
                          pixels.get() + std::size_t(width) * std::size_t(height) * 4);
        }
        out.push_back(std::move(p));
    }
    return out;
}

struct Box {
    double left, bottom, right, top;  // across and up (m)

    bool holds(Point p) const {
        return p.across >= left && p.across < right && p.up >= bottom && p.up < top;
    }
};

class FloorLooks : public testing::Test {
  protected:
    // 4 x 4 pixels, white but for the second of its top row, black.
    void SetUp() override {
        std::vector<unsigned char> rgba(4 * 4 * 4, 255);
        std::fill_n(rgba.begin() + 4, 3, 0);
        std::filesystem::create_directories(folder / "textures");
        write_file(folder / "textures/dot.png", runner::png(rgba, 4, 4));
    }

    // `nodes` and a robot standing in the world's frame ("ENU" or "NUE").
    runner::Scene scene(const std::string& frame, const std::string& nodes) {
        const std::string robot =
            frame == "ENU" ? "E-puck { }\n" : "E-puck { rotation 1 0 0 -1.5707963267948966 }\n";
        const auto world = pucksim::parse_world_file(
            testing_support::world_text(frame, nodes + robot), (folder / "w.wbt").string());
        EXPECT_TRUE(world.warnings.empty()) << world.warnings.front();
        return runner::scene_of(world, &world.robots.front());
    }

    TempDir folder;
};

// The picture lays the texture as the reader does, in the picture's axes: its one black
// pixel, a quarter of the image's side, wherever the floor has it.
TEST_F(FloorLooks, APicturedFloorHoldsItsTexturesBlackPixelWhereTheFloorHasIt) {
    const std::string dot = "baseColorMap ImageTexture { url \"textures/dot.png\" }";
    const std::array<unsigned char, 4> white{255, 255, 255, 255};
    const struct {
        std::string what, frame, fields, appearance;
        Box picture;
        int columns, rows;
        std::vector<Box> black;
        std::array<unsigned char, 4> rest;
    } cases[] = {
        {"one copy",
         "ENU",
         "floorSize 1 1 floorTileSize 1 1",
         dot,
         {-0.5, -0.5, 0.5, 0.5},
         512,
         512,
         {{-0.25, 0.25, 0, 0.5}},
         white},
        {"two copies a side",
         "ENU",
         "floorSize 1 1 floorTileSize 0.5 0.5",
         dot,
         {-0.5, -0.5, 0.5, 0.5},
         512,
         512,
         {{-0.375, -0.125, -0.25, 0},
          {0.125, -0.125, 0.25, 0},
          {-0.375, 0.375, -0.25, 0.5},
          {0.125, 0.375, 0.25, 0.5}},
         white},
        {"moved and twice as wide",
         "ENU",
         "translation 1 0.5 0 floorSize 2 1 floorTileSize 2 1",
         dot,
         {0, 0, 2, 1},
         512,
         256,
         {{0.5, 0.75, 1, 1}},
         white},
        // Seen with z across and x up: the floor's own +y, the image's top, is world -z.
        {"a y-up world",
         "NUE",
         "rotation 1 0 0 -1.5707963267948966 floorSize 1 1 floorTileSize 1 1",
         dot,
         {-0.5, -0.5, 0.5, 0.5},
         512,
         512,
         {{-0.5, -0.25, -0.25, 0}},
         white},
        {"the texture moved by a quarter",
         "ENU",
         "floorSize 1 1 floorTileSize 1 1",
         dot + " textureTransform TextureTransform { translation 0.25 0 }",
         {-0.5, -0.5, 0.5, 0.5},
         512,
         512,
         {{-0.5, 0.25, -0.25, 0.5}},
         white},
        {"tinted red",
         "ENU",
         "floorSize 1 1 floorTileSize 1 1",
         dot + " baseColor 1 0 0",
         {-0.5, -0.5, 0.5, 0.5},
         512,
         512,
         {{-0.25, 0.25, 0, 0.5}},
         {255, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        const auto pictures = pictures_of(scene(c.frame, "RectangleArena { " + c.fields +
                                                             " floorAppearance PBRAppearance { " +
                                                             c.appearance + " } }\n"));
        ASSERT_EQ(pictures.size(), 1u) << c.what;
        const Picture& p = pictures.front();
        ASSERT_EQ(p.columns, c.columns) << c.what;
        ASSERT_EQ(p.rows, c.rows) << c.what;
        EXPECT_NEAR(p.low.across, c.picture.left, 1e-9) << c.what;
        EXPECT_NEAR(p.low.up, c.picture.bottom, 1e-9) << c.what;
        EXPECT_NEAR(p.high.across, c.picture.right, 1e-9) << c.what;
        EXPECT_NEAR(p.high.up, c.picture.top, 1e-9) << c.what;
        int wrong = 0;
        for (int row = 0; row < p.rows; ++row) {
            for (int column = 0; column < p.columns; ++column) {
                const Point centre{
                    p.low.across + (column + 0.5) / p.columns * (p.high.across - p.low.across),
                    p.high.up - (row + 0.5) / p.rows * (p.high.up - p.low.up)};
                const bool black = std::any_of(c.black.begin(), c.black.end(),
                                               [&](const Box& b) { return b.holds(centre); });
                const auto expected = black ? std::array<unsigned char, 4>{0, 0, 0, 255} : c.rest;
                wrong += p.at(centre.across, centre.up) != expected;
            }
        }
        EXPECT_EQ(wrong, 0) << c.what << ": pixels not as the texture lies";
    }
}

// A floor of the default look has no picture; where one lies on top of a pictured floor,
// the picture is clear, as it is off every floor.
TEST_F(FloorLooks, OnlyFloorsOfALookOfTheirOwnArePictured) {
    const std::string blue = "PBRAppearance { baseColor 0 0 1 }";
    using Pixel = std::array<unsigned char, 4>;
    const Pixel clear{0, 0, 0, 0};
    const Pixel bluePixel{0, 0, 255, 255};
    const struct {
        std::string what, nodes;
        std::vector<Box> pictures;  // empty: none
        std::vector<std::pair<Point, Pixel>> probes;
    } cases[] = {
        {"the default arena", "RectangleArena { }\n", {}, {}},
        {"the default's look named", "RectangleArena { floorAppearance Parquetry { } }\n", {}, {}},
        {"a round arena", "CircleArena { }\n", {}, {}},
        {"a colour of its own",
         "RectangleArena { floorAppearance " + blue + " }\n",
         {{-0.5, -0.5, 0.5, 0.5}},
         {{{0, 0}, bluePixel}, {{-0.49, 0.49}, bluePixel}}},
        {"a default arena on a blue floor",
         "Floor { size 2 2 appearance " + blue + " }\nRectangleArena { }\n",
         {{-1, -1, 1, 1}},
         {{{0, 0}, clear}, {{0.75, -0.75}, bluePixel}}},
        {"a blue floor on a default arena",
         "RectangleArena { }\nFloor { size 0.5 0.5 appearance " + blue + " }\n",
         {{-0.25, -0.25, 0.25, 0.25}},
         {{{0, 0}, bluePixel}, {{0.24, -0.24}, bluePixel}}},
        {"turned by an eighth",
         "RectangleArena { rotation 0 0 1 0.7853981633974483 floorAppearance " + blue + " }\n",
         {{-0.7071, -0.7071, 0.7071, 0.7071}},
         {{{0, 0}, bluePixel}, {{0.6, 0.6}, clear}, {{0.65, 0}, bluePixel}}},
    };
    for (const auto& c : cases) {
        const auto pictures = pictures_of(scene("ENU", c.nodes));
        ASSERT_EQ(pictures.size(), c.pictures.size()) << c.what;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_NEAR(pictures[i].low.across, c.pictures[i].left, 1e-4) << c.what;
            EXPECT_NEAR(pictures[i].low.up, c.pictures[i].bottom, 1e-4) << c.what;
            EXPECT_NEAR(pictures[i].high.across, c.pictures[i].right, 1e-4) << c.what;
            EXPECT_NEAR(pictures[i].high.up, c.pictures[i].top, 1e-4) << c.what;
        }
        for (const auto& [point, pixel] : c.probes) {
            EXPECT_EQ(pictures.front().at(point.across, point.up), pixel)
                << c.what << " at " << point.across << ", " << point.up;
        }
    }
}

// Each block in its appearance's colour; an arena's walls only when they have one of their own.
TEST(SceneLooks, BlocksAndWallsHaveTheirSurfacesColours) {
    const auto solid = [](const std::string& x, const std::string& appearance) {
        return "Solid { translation " + x + " 0.3 0.05 children [ DEF S" + x.substr(0, 1) +
               " Shape { appearance " + appearance +
               " geometry Box { size 0.1 0.1 0.1 } } ] boundingObject USE S" + x.substr(0, 1) +
               " }\n";
    };
    const std::string blocks = solid("-0.3", "PBRAppearance { baseColor 1 0 0 }") +
                               solid("0",
                                     "Appearance { material Material { diffuseColor 0 0.5 "
                                     "0 } }") +
                               solid("3", "NULL");
    const struct {
        std::string what, arena;
        json blockColours;
        std::size_t paintedWalls;
        std::string wallColour;
    } cases[] = {
        {"default walls",
         "RectangleArena { floorSize 8 8 }\n",
         {"#ff0000", "#008000", "#ffffff"},
         0,
         ""},
        {"blue walls",
         "RectangleArena { floorSize 8 8 wallAppearance PBRAppearance { baseColor 0 0 1 } }\n",
         {"#ff0000", "#008000", "#ffffff"},
         4,
         "#0000ff"},
    };
    for (const auto& c : cases) {
        const auto world = pucksim::parse_world_file(
            testing_support::world_text("ENU", c.arena + blocks + "E-puck { }\n"), "w.wbt");
        const json made = runner::scene_json(runner::scene_of(world, nullptr));
        EXPECT_EQ(made["blocks"].size(), 3u) << c.what;
        EXPECT_EQ(made["blockColours"], c.blockColours) << c.what;
        ASSERT_EQ(made["paintedWalls"].size(), c.paintedWalls) << c.what;
        for (const json& wall : made["paintedWalls"]) {
            EXPECT_EQ(wall["colour"], c.wallColour) << c.what;
            EXPECT_EQ(wall["outline"].size(), 5u) << c.what;
        }
    }
}

}  // namespace
