// A plot-script log read back: its data matrix, the names its footer gives the columns
// and the charts its figures draw, without running it. The page's charts come from here.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

struct LogColumn {
    std::string name;     // as the footer names it: `inL1 = A(:,2);`
    int index;            // 0-based column of the matrix
    double by = 1;        // `time = A(:,1)/1000.0;` divides by 1000
    bool divide = false;  // else multiplies
};

struct LogSeries {
    std::string x;  // a column's name; empty: against the row number
    std::string y;
    char colour = 0;  // the letter of its format ('r', 'b'), 0 when it gives none
};

struct LogChart {
    int figure;
    std::string title;
    std::string xLabel;
    std::string yLabel;
    std::vector<LogSeries> series;
    // An x label the log formats from its parameters, `xlabel(str)` after
    // `str = sprintf(...)`: a caption under the chart rather than the name of its axis.
    std::string caption;
};

struct LogScript {
    std::string matrix;  // "A", "AA"
    std::vector<std::vector<double>> rows;
    bool finished = false;  // the matrix is closed and the footer follows
    std::vector<LogColumn> columns;
    std::vector<LogChart> charts;              // in the order the log draws them
    std::map<std::string, double> parameters;  // scalars it sets, such as `A = 250.0;`
};

// Reads the log at `path`; a log that is not there or not a plot-script log has no rows.
LogScript read_log_script(const std::filesystem::path& path);

// The plot-script logs in `directory` by name, sorted: its .m files but the arena's
// script (arena.m) that open a data matrix.
std::vector<std::string> logs_in(const std::filesystem::path& directory);

// The values of the named column, scaled as its footer says.
std::vector<double> column_values(const LogScript& log, const LogColumn& column);
const LogColumn* find_column(const LogScript& log, std::string_view name);

// The unit of a column the logs name ("s", "m", "rad/s", "sensor units"); empty when it
// has none or is not known.
std::string_view unit_of(std::string_view column);
// Every column name with a unit, for the Octave session.
const std::map<std::string, std::string, std::less<>>& column_units();

}  // namespace runner
