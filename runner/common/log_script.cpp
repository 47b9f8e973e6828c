#include "common/log_script.hpp"

#include <algorithm>

#include "pucksim/portable.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>

#include "common/octave_sprintf.hpp"

namespace runner {
namespace {

// The values the light and odometry logs hold, by the names their footers give them.
const std::map<std::string, std::string, std::less<>> units = {
    {"time", "s"},
    {"LDR_L", "sensor units"},
    {"LDR_R", "sensor units"},
    {"locX", "m"},
    {"locY", "m"},
    {"locnX", "m"},
    {"locnY", "m"},
    {"gpsX", "m"},
    {"perX", "m"},
    {"x1", "m"},
    {"y1", "m"},
    {"x2", "m"},
    {"y2", "m"},
    {"omL", "rad/s"},
    {"omR", "rad/s"},
};

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The arguments between the outer brackets of `call(...)`, split at the top-level commas.
std::vector<std::string> arguments(const std::string& line) {
    std::vector<std::string> args;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return args;
    }
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = open + 1; i < close; ++i) {
        const char c = line[i];
        if (c == '\'') {
            quoted = !quoted;
        }
        if (!quoted && (c == '(' || c == '[')) {
            ++depth;
        }
        if (!quoted && (c == ')' || c == ']')) {
            --depth;
        }
        if (!quoted && depth == 0 && c == ',') {
            args.push_back(trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!trim(current).empty() || !args.empty()) {
        args.push_back(trim(current));
    }
    return args;
}

bool is_string(const std::string& arg) {
    return arg.size() >= 2 && arg.front() == '\'' && arg.back() == '\'';
}

std::string unquote(const std::string& arg) {
    std::string text = arg.substr(1, arg.size() - 2);
    for (std::size_t at = 0; (at = text.find("''", at)) != std::string::npos; ++at) {
        text.erase(at, 1);
    }
    return text;
}

// The series of `plot(x1, y1, 'r', x2, y2, 'b')` or `plot(y)` that name columns.
std::vector<LogSeries> plotted(const LogScript& log, const std::vector<std::string>& args) {
    std::vector<LogSeries> series;
    std::size_t k = 0;
    while (k < args.size()) {
        if (is_string(args[k])) {
            break;  // properties follow
        }
        LogSeries s;
        if (k + 1 < args.size() && !is_string(args[k + 1])) {
            s = {args[k], args[k + 1]};
            k += 2;
        } else {
            s = {"", args[k]};
            k += 1;
        }
        if (k < args.size() && is_string(args[k])) {
            // Its format: a colour letter, a line or a marker.
            const std::string format = unquote(args[k]);
            const auto colour = format.find_first_of("rgbcmykw");
            if (colour != std::string::npos) {
                s.colour = format[colour];
            }
            ++k;
        }
        if (find_column(log, s.y) != nullptr && (s.x.empty() || find_column(log, s.x))) {
            series.push_back(s);
        }
    }
    return series;
}

// The text of `name = sprintf('...', A, 2, 'x');` or `name = '...';` from the values the
// log has set; empty when it uses one that the log does not set.
std::optional<std::string> text_value(const LogScript& log,
                                      const std::map<std::string, std::string>& texts,
                                      const std::string& expression) {
    if (is_string(expression)) {
        return unquote(expression);
    }
    if (!expression.starts_with("sprintf")) {
        return std::nullopt;
    }
    const auto args = arguments(expression);
    if (args.empty() || !is_string(args[0])) {
        return std::nullopt;
    }
    std::vector<FormatArgument> values;
    for (std::size_t k = 1; k < args.size(); ++k) {
        char* end = nullptr;
        const double number = std::strtod(args[k].c_str(), &end);
        if (is_string(args[k])) {
            values.emplace_back(unquote(args[k]));
        } else if (const auto p = log.parameters.find(args[k]); p != log.parameters.end()) {
            values.emplace_back(p->second);
        } else if (const auto t = texts.find(args[k]); t != texts.end()) {
            values.emplace_back(t->second);
        } else if (!args[k].empty() && *end == '\0') {
            values.emplace_back(number);
        } else {
            return std::nullopt;
        }
    }
    return octave_sprintf(unquote(args[0]), values);
}

// The numbers of a row of the matrix, apart by anything else, as strtod reads each (and
// as fast as from_chars: a sweep reads a log per run).
std::vector<double> numbers(const std::string& line) {
    std::vector<double> values;
    const char* p = line.data();
    const char* const last = p + line.size();
    while (p < last) {
        double v = 0;
        const auto [end, error] = pucksim::portable::from_chars(p, last, v);
        if (end == p || error == std::errc::invalid_argument) {
            ++p;  // a separator, or a '+' before a number
            continue;
        }
        if (error == std::errc::result_out_of_range) {
            v = std::strtod(std::string(p, end).c_str(), nullptr);  // its infinity or zero
        }
        values.push_back(v);
        p = end;
    }
    return values;
}

// The log read line by line: the scalars and the matrix before its footer, then the
// footer's columns, texts and drawing commands.
class Reader {
  public:
    void line(const std::string& line) {
        if (part_ == inMatrix) {
            matrix_row(line);
        } else if (std::smatch m; std::regex_match(line, m, scalar)) {
            log_.parameters[m[1]] = std::strtod(m[2].str().c_str(), nullptr);
        } else if (part_ == before) {
            if (std::regex_match(line, m, matrixStart)) {
                log_.matrix = m[1];
                part_ = inMatrix;
            }
        } else {
            footer(line);
        }
    }

    LogScript done() {
        std::erase_if(log_.charts, [](const LogChart& c) { return c.series.empty(); });
        return std::move(log_);
    }

  private:
    static inline const std::regex matrixStart{R"(^\s*(\w+)\s*=\s*\[\s*$)"};
    static inline const std::regex scalar{R"(^\s*(\w+)\s*=\s*([-+0-9.eE]+)\s*;\s*$)"};
    static inline const std::regex column{
        R"(^\s*(\w+)\s*=\s*(\w+)\(:,\s*(\d+)\)\s*(?:([*/])\s*([0-9.eE+-]+))?\s*;\s*$)"};
    // `plot(x, y);`, and the command form `hold on;`.
    static inline const std::regex call{R"(^\s*(\w+)\s*(\(.*\)|\s\w+)?\s*;?\s*$)"};
    static inline const std::regex text{R"(^\s*(\w+)\s*=\s*((?:sprintf\s*\(.*\))|'.*')\s*;?\s*$)"};

    void matrix_row(const std::string& line) {
        if (trim(line) == "];") {
            part_ = footer_;
            log_.finished = true;
        } else if (auto row = numbers(line); !row.empty()) {
            log_.rows.push_back(std::move(row));
        }
    }

    void footer(const std::string& line) {
        std::smatch m;
        if (std::regex_match(line, m, column) && m[2] == log_.matrix) {
            LogColumn c{m[1], std::stoi(m[3]) - 1};
            if (m[4].matched) {
                c.by = std::strtod(m[5].str().c_str(), nullptr);
                c.divide = m[4] == "/";
            }
            log_.columns.push_back(c);
        } else if (std::regex_match(line, m, text)) {
            if (auto value = text_value(log_, texts_, m[2])) {
                texts_[m[1]] = *value;
            }
        } else if (std::regex_match(line, m, call)) {
            command(m[1], arguments(line), line);
        }
    }

    LogChart& chart() {
        if (chart_ == nullptr) {
            new_chart();
        }
        return *chart_;
    }

    void new_chart() {
        log_.charts.push_back({figure_, "", "", "", {}, ""});
        chart_ = &log_.charts.back();
        hold_ = false;
    }

    void command(const std::string& name, const std::vector<std::string>& args,
                 const std::string& line) {
        if (name == "figure") {
            figure_ = args.empty() ? figure_ + 1 : std::atoi(args[0].c_str());
            chart_ = nullptr;
        } else if (name == "subplot") {
            new_chart();
        } else if (name == "hold") {
            hold_ = line.find("off") == std::string::npos;
        } else if (name == "plot") {
            plot(args);
        } else if ((name == "title" || name == "xlabel" || name == "ylabel") && !args.empty() &&
                   (is_string(args[0]) || texts_.contains(args[0]))) {
            label(name, args[0]);
        }
    }

    void plot(const std::vector<std::string>& args) {
        LogChart& into = chart();
        auto series = plotted(log_, args);
        if (!hold_) {
            into.series.clear();
        }
        into.series.insert(into.series.end(), series.begin(), series.end());
    }

    // A label the log formats from its parameters is the chart's caption.
    void label(const std::string& name, const std::string& arg) {
        LogChart& into = chart();
        const bool formatted = !is_string(arg);
        (name == "title"    ? into.title
         : name == "ylabel" ? into.yLabel
         : formatted        ? into.caption
                            : into.xLabel) = formatted ? texts_.at(arg) : unquote(arg);
    }

    enum { before, inMatrix, footer_ } part_ = before;
    LogScript log_;
    std::map<std::string, std::string> texts_;
    int figure_ = 1;
    LogChart* chart_ = nullptr;
    bool hold_ = false;
};

}  // namespace

LogScript read_log_script(const std::filesystem::path& path) {
    std::ifstream file(path);
    Reader reader;
    for (std::string line; std::getline(file, line);) {
        reader.line(line);
    }
    return reader.done();
}

std::vector<std::string> logs_in(const std::filesystem::path& directory) {
    std::vector<std::string> logs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const auto name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().extension() == ".m" && name != "arena.m" &&
            !read_log_script(entry.path()).matrix.empty()) {
            logs.push_back(name);
        }
    }
    std::sort(logs.begin(), logs.end());
    return logs;
}

const LogColumn* find_column(const LogScript& log, std::string_view name) {
    for (const auto& c : log.columns) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

std::vector<double> column_values(const LogScript& log, const LogColumn& column) {
    std::vector<double> values;
    values.reserve(log.rows.size());
    for (const auto& row : log.rows) {
        const double v = column.index < static_cast<int>(row.size())
                             ? row[static_cast<std::size_t>(column.index)]
                             : 0.0;
        values.push_back(column.divide ? v / column.by : v * column.by);
    }
    return values;
}

std::string_view unit_of(std::string_view column) {
    const auto found = units.find(column);
    return found == units.end() ? std::string_view{} : std::string_view(found->second);
}

const std::map<std::string, std::string, std::less<>>& column_units() {
    return units;
}

}  // namespace runner
