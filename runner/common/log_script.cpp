#include "common/log_script.hpp"

#include <algorithm>

#include "pucksim/portable.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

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

// A line of the log read from the left as its few forms need, in place of regular
// expressions (which cost more to build than a run's log takes to read). Spaces are
// those of Octave's lines, words its names ([A-Za-z0-9_]+).
class Line {
  public:
    explicit Line(std::string_view text) : rest_(text) {}

    Line& spaces() {
        while (is_space(next())) {
            rest_.remove_prefix(1);
        }
        return *this;
    }
    // The longest run of `chars` (of word characters when empty) at the left, taken; empty
    // when there is none.
    std::string_view span(std::string_view chars = {}) {
        std::size_t n = 0;
        while (n < rest_.size() &&
               (chars.empty() ? is_word(rest_[n]) : chars.find(rest_[n]) != chars.npos)) {
            ++n;
        }
        const std::string_view taken = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return taken;
    }
    bool take(std::string_view literal) {
        if (!rest_.starts_with(literal)) {
            return false;
        }
        rest_.remove_prefix(literal.size());
        return true;
    }
    // What lies from here to the last `close` of the line after which only its end (an
    // optional ';' between spaces) follows, both ends included; nothing taken when none.
    std::optional<std::string_view> to_last(char close) {
        const std::size_t at = rest_.rfind(close);
        if (at == std::string_view::npos || at == 0 || !Line(rest_.substr(at + 1)).ends(true)) {
            return std::nullopt;
        }
        const std::string_view taken = rest_.substr(0, at + 1);
        rest_.remove_prefix(at + 1);
        return taken;
    }
    // Only spaces left, around a ';' (which `optional` may leave out).
    bool ends(bool optional) {
        spaces();
        const bool semicolon = take(";");
        spaces();
        return rest_.empty() && (semicolon || optional);
    }
    bool empty() const { return rest_.empty(); }
    char next() const { return rest_.empty() ? '\0' : rest_[0]; }

    static bool is_space(char c) {
        return c != '\0' && std::string_view(" \t\r\n\f\v").find(c) != std::string_view::npos;
    }
    static bool is_word(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    }

  private:
    std::string_view rest_;
};

// `NAME =`, its name; nothing when the line does not begin so.
std::optional<std::string> assigned(Line& line) {
    const std::string_view name = line.spaces().span();
    if (name.empty() || !line.spaces().take("=")) {
        return std::nullopt;
    }
    line.spaces();
    return std::string(name);
}

constexpr std::string_view numberChars = "-+0123456789.eE";

// `NAME = NUMBER;`
std::optional<std::pair<std::string, double>> scalar_line(std::string_view text) {
    Line line(text);
    auto name = assigned(line);
    const std::string_view number = name ? line.span(numberChars) : std::string_view();
    if (number.empty() || !line.ends(false)) {
        return std::nullopt;
    }
    return std::pair{*name, std::strtod(std::string(number).c_str(), nullptr)};
}

// `NAME = [`, the matrix's name.
std::optional<std::string> matrix_start(std::string_view text) {
    Line line(text);
    auto name = assigned(line);
    return name && line.take("[") && line.spaces().empty() ? name : std::nullopt;
}

// `NAME = MATRIX(:, K)`, with ` * NUMBER` or ` / NUMBER` after it, and a ';'.
std::optional<std::pair<std::string, LogColumn>> column_line(std::string_view text) {
    Line line(text);
    auto name = assigned(line);
    const std::string_view matrix = name ? line.span() : std::string_view();
    if (matrix.empty() || !line.take("(:,")) {
        return std::nullopt;
    }
    const std::string_view index = line.spaces().span("0123456789");
    if (index.empty() || !line.take(")")) {
        return std::nullopt;
    }
    LogColumn c{*name, std::atoi(std::string(index).c_str()) - 1};
    if (const char op = line.spaces().next(); op == '*' || op == '/') {
        line.take(std::string_view(&op, 1));
        const std::string_view by = line.spaces().span(numberChars);
        if (by.empty()) {
            return std::nullopt;
        }
        c.by = std::strtod(std::string(by).c_str(), nullptr);
        c.divide = op == '/';
    }
    if (!line.ends(false)) {
        return std::nullopt;
    }
    return std::pair{std::string(matrix), c};
}

// `NAME = sprintf(...)` or `NAME = '...'`: the name and what is given it.
std::optional<std::pair<std::string, std::string>> text_line(std::string_view text) {
    Line line(text);
    auto name = assigned(line);
    if (!name) {
        return std::nullopt;
    }
    std::optional<std::string_view> value;
    if (line.next() == '\'') {
        value = line.to_last('\'');
    } else {
        Line call = line;
        if (call.take("sprintf") && call.spaces().next() == '(' && call.to_last(')')) {
            value = line.to_last(')');
        }
    }
    if (!value) {
        return std::nullopt;
    }
    return std::pair{*name, std::string(*value)};
}

// `NAME(...);` or the command form `NAME WORD;`: the name.
std::optional<std::string> call_line(std::string_view text) {
    Line line(text);
    const std::string name(line.spaces().span());
    if (name.empty()) {
        return std::nullopt;
    }
    if (Line call = line; call.spaces().next() == '(' && call.to_last(')')) {
        return name;
    }
    if (Line word = line;
        Line::is_space(word.next()) && !word.spaces().span().empty() && word.ends(true)) {
        return name;
    }
    return line.ends(true) ? std::optional<std::string>(name) : std::nullopt;
}

// The log read line by line: the scalars and the matrix before its footer, then the
// footer's columns, texts and drawing commands.
class Reader {
  public:
    void line(const std::string& line) {
        if (part_ == inMatrix) {
            matrix_row(line);
        } else if (auto scalar = scalar_line(line)) {
            log_.parameters[scalar->first] = scalar->second;
        } else if (part_ == before) {
            if (auto matrix = matrix_start(line)) {
                log_.matrix = *matrix;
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
    void matrix_row(const std::string& line) {
        if (trim(line) == "];") {
            part_ = footer_;
            log_.finished = true;
        } else if (auto row = numbers(line); !row.empty()) {
            log_.rows.push_back(std::move(row));
        }
    }

    void footer(const std::string& line) {
        if (auto column = column_line(line); column && column->first == log_.matrix) {
            log_.columns.push_back(column->second);
        } else if (auto text = text_line(line)) {
            if (auto value = text_value(log_, texts_, text->second)) {
                texts_[text->first] = *value;
            }
        } else if (auto name = call_line(line)) {
            command(*name, arguments(line), line);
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
