// What both pages are written with: their data inside a script element, their templates
// filled in, their files found or named; and the measure a sweep's page opens on.
#include "page_assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "child_process.hpp"
#include "experiments.hpp"
#include "installed_files.hpp"
#include "measures.hpp"

namespace {

using nlohmann::json;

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
