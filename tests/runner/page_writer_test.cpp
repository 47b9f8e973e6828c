// What both pages are written with: their data inside a script element, their templates
// filled in, their files found or named, a long run's columns packed; the measure a sweep's
// page opens on; and the devices' file a run page reads beside its track.
#include "page_assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "child_process.hpp"
#include "experiments.hpp"
#include "installed_files.hpp"
#include "measures.hpp"
#include "page_pack.hpp"
#include "run_files.hpp"
#include "run_program.hpp"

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
