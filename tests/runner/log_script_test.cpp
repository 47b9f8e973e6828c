// Reading a plot-script log back for the page: columns, their scale, the charts as the
// figures group them.
#include "common/log_script.hpp"

#include <gtest/gtest.h>

#include "octave.hpp"
#include "run_program.hpp"

namespace {

using runner::read_log_script;
using testing_support::TempDir;
using testing_support::write_file;

// Flattens a chart's series into one string, so a test can check sources, order and colours in a
// single comparison. Each series reads x:y/colour, with a space between series; the x part goes
// when the plot gave none. `plot(inL1,inR1,'b')` becomes "inL1:inR1/b".
std::string names(const runner::LogChart& chart) {
    std::string text;
    for (const auto& s : chart.series) {
        text += (text.empty() ? "" : " ") + (s.x.empty() ? "" : s.x + ":") + s.y;
        // A colour of 0 means the plot named none. The slash is made a std::string first, as
        // adding a character to a bare literal would move its pointer instead of joining text.
        if (s.colour != 0) {
            text += std::string("/") + s.colour;
        }
    }
    return text;
}

TEST(LogScript, NamesColumnsAndGroupsChartsAsTheFiguresDo) {
    TempDir dir;
    write_file(dir / "log.m",
               "%Parameters ---------\n"
               "A = 250.000000;\n"
               "AA = [\n"
               "32.000000 , 1.5 , 2.5, 7\n"
               "64.000000 , -1e-3 , 3.25, 8\n"
               "];\n"
               "time  = AA(:,1)/1000.0;\n"
               "inL1  = AA(:,2);\n"
               "inR1 =    AA(:,3);\n"
               "omL = AA(:,4);\n"
               "figure(1);\n"
               "subplot(2,1,1);\n"
               "plot(time,inL1,time,inR1);\n"
               "title('inL1, inR1');\n"
               "subplot(2,1,2);\n"
               "plot(omL);\n"
               "hold on;\n"
               "plot(inR1, 'r');\n"
               "figure(2);\n"
               "plot(0,0,'o');\n"
               "hold on;\n"
               "plot(inL1,inR1,'b');\n"
               "xlabel('left (m)');\n"
               "hold off;\n");
    const auto log = read_log_script(dir / "log.m");
    EXPECT_TRUE(log.finished);
    EXPECT_EQ(log.matrix, "AA");
    ASSERT_EQ(log.rows.size(), 2u);
    // Indices count from 0, so this is the second value of the second row.
    EXPECT_DOUBLE_EQ(log.rows[1][1], -1e-3);
    EXPECT_DOUBLE_EQ(log.parameters.at("A"), 250.0);
    ASSERT_EQ(log.columns.size(), 4u);
    // The pointer is null when no column has the name, so the test must stop here before it is
    // dereferenced.
    const auto* time = runner::find_column(log, "time");
    ASSERT_NE(time, nullptr);
    // The stored 32 and 64 are divided by 1000 on the way out. The comparison is exact, which
    // holds because one correctly rounded division gives the same double as the literal 0.032.
    EXPECT_EQ(runner::column_values(log, *time), (std::vector<double>{0.032, 0.064}));
    EXPECT_EQ(runner::column_values(log, *runner::find_column(log, "inR1")),
              (std::vector<double>{2.5, 3.25}));

    // Two subplots of figure 1, then figure 2, which has a chart without any subplot line.
    ASSERT_EQ(log.charts.size(), 3u);
    EXPECT_EQ(log.charts[0].figure, 1);
    EXPECT_EQ(log.charts[0].title, "inL1, inR1");
    EXPECT_EQ(names(log.charts[0]), "time:inL1 time:inR1");
    // A plot of one argument has no x, so omL stands without a colon.
    EXPECT_EQ(names(log.charts[1]), "omL inR1/r") << "hold on keeps the first plot";
    EXPECT_EQ(log.charts[2].figure, 2);
    EXPECT_EQ(names(log.charts[2]), "inL1:inR1/b") << "a literal point is no column";
    EXPECT_EQ(log.charts[2].xLabel, "left (m)");
}

// A footer's column line in the spacings a log may have (tabs, a CRLF line end), and lines
// that only look like one: of another matrix, a scale without its number, no ';'.
TEST(LogScript, AColumnLineIsReadInAnySpacingAndOnlyWhenWhole) {
    struct Case {
        const char* line;
        // Counted from 0 where Octave counts from 1: `AA(:,2)` is index 1.
        int index;  // -1: no column
        // The scale's number as written, or 1 when the line has none; `divide` tells which way it
        // applies, so `/1e3` is 1000 with true, not 0.001.
        double by;
        bool divide;
    };
    // Blanks may stand inside the parentheses, but not between the matrix name and the opening
    // one.
    const Case cases[] = {
        {"x = AA(:,2);", 1, 1, false},         {"x\t=\tAA(:,  3)\t*\t2.5 ;\r", 2, 2.5, false},
        {"  x=AA(:,1)/1e3;  ", 0, 1000, true}, {"x = BB(:,2);", -1, 0, false},
        {"x = AA(:,2) *;", -1, 0, false},      {"x = AA(:,2)", -1, 0, false},
        {"x = AA (:,2);", -1, 0, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The newline added here completes the CRLF of the case that ends in a carriage return.
        write_file(dir / "log.m", std::string("AA = [\n1 , 2 , 3\n];\n") + c.line + "\n");
        const auto log = read_log_script(dir / "log.m");
        SCOPED_TRACE(c.line);
        // For a refused line only the absence of columns is checked; its `by` and `divide` are
        // fillers.
        if (c.index < 0) {
            EXPECT_TRUE(log.columns.empty());
            continue;
        }
        ASSERT_EQ(log.columns.size(), 1u);
        EXPECT_EQ(log.columns[0].name, "x");
        EXPECT_EQ(log.columns[0].index, c.index);
        EXPECT_DOUBLE_EQ(log.columns[0].by, c.by);
        EXPECT_EQ(log.columns[0].divide, c.divide);
    }
}

TEST(LogScript, ALogCutShortKeepsItsRowsButNamesNothing) {
    TempDir dir;
    // The text stops after a whole row, before the closing `];` and the footer lines that name
    // columns and plots.
    write_file(dir / "cut.m", "A = [\n0.000000 , 0.000000 , 0.000000 \n0.032000 , 0.1 , 0.2 \n");
    const auto cut = read_log_script(dir / "cut.m");
    EXPECT_FALSE(cut.finished);
    EXPECT_EQ(cut.rows.size(), 2u);
    EXPECT_TRUE(cut.columns.empty());
    EXPECT_TRUE(cut.charts.empty());
    // A file that does not exist gives an unfinished, empty log rather than an exception.
    const auto absent = read_log_script(dir / "absent.m");
    EXPECT_FALSE(absent.finished);
    EXPECT_TRUE(absent.rows.empty());
}

// A caption the log formats from its parameters, `xlabel(str)` after `str = sprintf(...)`,
// reads as Octave itself makes it, and stays with the chart it is written under.
TEST(LogScript, ACaptionFormattedFromTheParametersReadsAsOctaveMakesIt) {
    // Raw strings keep `\n` as two characters, so the formatting has to turn it into a line break.
    // With A = 250 and B = 100, '%4.1f;' begins "250.0;100.0;", and '%d and %d, then' with n = 3
    // gives "3 and ".
    const char* const formats[] = {
        // The network parameters of the divisive vehicle's figure, two lines.
        R"(str = sprintf('A = %5.2f, B = %5.2f, \n offset = %5.2f, tonic = %5.2f',A,B,offset,tonic);)",
        R"(str = sprintf('%d steps of %g s, %s: %+.1e %% %-6.1f|', n, dt, 'left', A, tonic);)",
        R"(str = sprintf('%4.1f;', A, B, tonic);)",  // the format again while values remain
        R"(str = sprintf('%d and %d, then', n);)",   // ends where no value is left
        R"(str = sprintf('%d', dt);)",               // a fraction under %d
        R"(str = sprintf('%s/%i/%5.1s|', 'it''s', n, 'abc');)",
    };
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        TempDir dir;
        // The parameters come before the matrix and the formatted caption after the second plot,
        // so the caption belongs to the second chart and the plain 'time' label to the first.
        write_file(dir / "log.m", std::string("A = 250.000000;\nB = 100.000000;\n"
                                              "offset = 500.000000;\ntonic = 0.250000;\n"
                                              "n = 3;\ndt = 0.032;\n"
                                              "AA = [\n32 , 2\n64 , 3\n];\n"
                                              "time = AA(:,1)/1000.0;\nv = AA(:,2);\n"
                                              "figure(1);\nsubplot(2,1,1);\nplot(time,v);\n"
                                              "xlabel('time');\nsubplot(2,1,2);\nplot(time,v);\n") +
                                      format + "\nxlabel(str)\n");
        // Octave runs the same log and supplies the expected text. Printing through '%s' matters,
        // since a caption may itself hold a percent sign that would otherwise be read as a format.
        const auto octave =
            testing_support::run_octave(dir.path(), "run('log.m'); printf('%s', str);");
        ASSERT_EQ(octave.exitStatus, 0) << octave.err;
        const auto log = read_log_script(dir / "log.m");
        ASSERT_EQ(log.charts.size(), 2u);
        EXPECT_EQ(log.charts[1].caption, octave.out);
        // Formatted text goes to `caption` and a literal label to `xLabel`; each chart must leave
        // the other field empty.
        EXPECT_EQ(log.charts[1].xLabel, "");
        EXPECT_EQ(log.charts[0].caption, "");
        EXPECT_EQ(log.charts[0].xLabel, "time");
    }
    // Of a value the log does not set, no caption is made up.
    TempDir dir;
    // A is never assigned here. The plot still makes a chart without figure or subplot lines, and
    // its caption stays empty instead of holding a partial "A = ".
    write_file(dir / "log.m",
               "AA = [\n32 , 2\n];\ntime = AA(:,1);\nv = AA(:,2);\nplot(time,v);\n"
               "str = sprintf('A = %5.2f', A);\nxlabel(str)\n");
    const auto log = read_log_script(dir / "log.m");
    ASSERT_EQ(log.charts.size(), 1u);
    EXPECT_EQ(log.charts[0].caption, "");
}

}  // namespace
