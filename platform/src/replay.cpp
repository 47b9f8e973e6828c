/*
 * Parses comma-separated sensor readings and feeds them to a robot's devices, one row per step.
 * ReplayReader takes one line at a time: the first line with content fixes the columns, and each
 * later one replaces the current row. Parser does the checks behind it and words the errors.
 * parse_replay() gathers all rows in memory, while ReplayBackend goes through its stream twice:
 * the constructor checks the whole input and rewinds, then step() pulls one row per call.
 */
#include "replay.hpp"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "input_error.hpp"

namespace pucksim {
namespace {

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Gives one field more than there are commas, so "1,,2" has an empty middle field and a trailing
// comma adds an empty last one. The fields are views into `line` and must not outlive its text.
std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const auto comma = line.find(',', start);
        // Without a further comma the count is huge, and substr() cuts it to the rest of the line.
        fields.push_back(trim(line.substr(start, comma - start)));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// Holds a view of the file name and a reference to the registry, so both must outlive it;
// read_line() makes a new one for each line.
class Parser {
  public:
    Parser(std::string_view fileName, const DeviceRegistry& robot)
        : fileName_(fileName), robot_(robot) {}

    // `field` counts comma-separated fields from 1, not characters; 0 means the error concerns the
    // whole line and leaves the column out.
    [[noreturn]] void fail(std::size_t line, std::size_t field, const std::string& what) const {
        std::ostringstream message;
        message << "replay file '" << fileName_ << "', line " << line;
        if (field > 0) {
            message << ", column " << field;
        }
        message << ": " << what;
        throw InputError(message.str());
    }

    // Resolves a header name to a device tag and a component. For "gps[1]" the bracket is at 3,
    // the index text is the one character at 4, and the result is the tag of "gps" with component
    // 1.
    ReplayColumn column(std::string_view name, std::size_t line, std::size_t field) const {
        std::string_view device = name;
        int component = -1;
        if (!name.empty() && name.back() == ']') {
            const auto open = name.rfind('[');
            if (open == std::string_view::npos) {
                fail(line, field,
                     "expected a device name or NAME[INDEX], found '" + std::string(name) + "'");
            }
            // The name ends in ']', which comes after `open`, so the size is at least open + 2 and
            // the subtraction cannot wrap. "gps[]" yields an empty index and is refused below.
            const auto index = name.substr(open + 1, name.size() - open - 2);
            if (index.size() != 1 || index[0] < '0' || index[0] > '2') {
                fail(line, field,
                     "expected a component index 0, 1 or 2 in '" + std::string(name) + "'");
            }
            component = index[0] - '0';
            device = trim(name.substr(0, open));
        }
        if (device.empty()) {
            fail(line, field, "expected a device name, found an empty column name");
        }
        const auto tag = robot_.find(device);
        const Device* found = robot_.get(tag);
        if (found == nullptr) {
            fail(line, field,
                 "unknown device '" + std::string(device) + "'; expected " + sensor_names());
        }
        if (found->kind == DeviceKind::motor) {
            fail(line, field,
                 "'" + std::string(device) +
                     "' is a motor; expected a sensor, which a replay feeds");
        }
        // The index must match the kind of sensor: one with three components needs it, one with a
        // single value must not have it. A column therefore always stands for exactly one number.
        const bool vector = component_count(found->kind) == 3;
        if (vector && component < 0) {
            fail(line, field,
                 "expected '" + std::string(device) + "[0]', '" + std::string(device) +
                     "[1]' or '" + std::string(device) + "[2]': a " +
                     std::string(kind_name(found->kind)) + " has three components");
        }
        if (!vector && component >= 0) {
            fail(line, field,
                 "expected '" + std::string(device) + "' without an index: a " +
                     std::string(kind_name(found->kind)) + " has one value");
        }
        return ReplayColumn{tag, vector ? component : 0};
    }

    std::string sensor_names() const {
        std::string names = "one of the robot's sensors:";
        for (const auto& device : robot_.all()) {
            if (device.kind != DeviceKind::motor) {
                names += " '" + device.name + "'";
            }
        }
        return names;
    }

    double number(std::string_view text, std::size_t line, std::size_t field) const {
        std::string_view digits = text;
        // from_chars() does not accept a leading plus, so one is dropped: "+5" is read as "5".
        // "+-5" keeps its plus and is refused, rather than passing as -5.
        if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') {
            digits.remove_prefix(1);
        }
        double value = 0.0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The number has to use up the whole field: "4095x" stops at the x and fails, as do an
        // empty field and a value out of range for a double.
        if (text.empty() || error != std::errc() || end != digits.data() + digits.size()) {
            fail(line, field,
                 "expected a number (C-locale decimal, nan, inf or -inf), found '" +
                     std::string(text) + "'");
        }
        return value;
    }

  private:
    std::string_view fileName_;
    const DeviceRegistry& robot_;
};

}  // namespace

ReplayReader::ReplayReader(std::string fileName, const DeviceRegistry& robot)
    : fileName_(std::move(fileName)), robot_(robot) {}

// Returns true only when row() holds new values; the header, blank lines and comments give false.
// Those lines are still counted, so error messages give the line's real place in the file.
bool ReplayReader::read_line(std::string_view line) {
    const Parser parser(fileName_, robot_);
    ++lineNumber_;
    // getline() and the split in parse_replay() cut at '\n' only, so files with CRLF line ends
    // leave a '\r' here.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const auto content = trim(line);
    if (content.empty() || content.front() == '#') {
        return false;
    }
    const auto fields = split_fields(content);
    if (!haveHeader_) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const auto column = parser.column(fields[i], lineNumber_, i + 1);
            // Compares the resolved device and component, not the text, so "gps[0]" and "gps [0]"
            // count as the same column.
            for (const auto& earlier : columns_) {
                if (earlier.device == column.device && earlier.component == column.component) {
                    parser.fail(lineNumber_, i + 1,
                                "column '" + std::string(fields[i]) +
                                    "' appears twice; expected each sensor value once");
                }
            }
            columns_.push_back(column);
        }
        haveHeader_ = true;
        return false;
    }
    if (fields.size() != columns_.size()) {
        parser.fail(lineNumber_, 0,
                    "expected " + std::to_string(columns_.size()) +
                        " values, one per header column, found " + std::to_string(fields.size()));
    }
    row_.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        row_.push_back(parser.number(fields[i], lineNumber_, i + 1));
    }
    return true;
}

void ReplayReader::finish() const {
    if (!haveHeader_) {
        Parser(fileName_, robot_)
            .fail(lineNumber_ == 0 ? 1 : lineNumber_, 0,
                  "expected a header line of sensor column names, found none");
    }
}

ReplayData parse_replay(std::string_view text, std::string_view fileName,
                        const DeviceRegistry& robot) {
    ReplayReader reader{std::string(fileName), robot};
    ReplayData data;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (reader.read_line(text.substr(start, end - start))) {
            data.values.insert(data.values.end(), reader.row().begin(), reader.row().end());
            ++data.rows;
        }
        // Steps over the newline. Text that ends in one leaves start equal to the size, so no
        // extra empty line is read.
        start = end + 1;
    }
    reader.finish();
    data.columns = reader.columns();
    return data;
}

ReplayBackend::ReplayBackend(DeviceRegistry robot, std::unique_ptr<std::istream> input,
                             std::string fileName)
    : robot_(std::move(robot)),
      input_(std::move(input)),
      fileName_(std::move(fileName)),
      reader_(fileName_, robot_) {
    // A separate reader does the check, so reader_ still has no header and a line count of 0 when
    // the run starts.
    ReplayReader check(fileName_, robot_);
    while (std::getline(*input_, line_)) {
        check.read_line(line_);
    }
    if (input_->bad()) {
        throw InputError("replay file '" + fileName_ + "': cannot be read");
    }
    check.finish();
    // Reading to the end leaves the fail bit set, and seekg() does nothing while it is; the state
    // has to be cleared before the rewind.
    input_->clear();
    input_->seekg(0);
}

bool ReplayBackend::next_row() {
    try {
        while (!ended_ && std::getline(*input_, line_)) {
            if (reader_.read_line(line_)) {
                return true;
            }
        }
    } catch (const InputError& error) {
        // Checked at the start: only a file changed during the run gets here.
        std::fprintf(stderr, "pucksim: %s (the file changed during the run); the run ends\n",
                     error.what());
    }
    // Reached at the end of the input and after an error alike. From then on the stream is not
    // touched again, and each further step() returns -1.
    ended_ = true;
    return false;
}

int ReplayBackend::step(int durationMs) {
    if (!next_row()) {
        return -1;
    }
    // Enabled sensors are zeroed first so that one without a column reads 0.0 instead of keeping
    // an old value. Disabled sensors keep their reading.
    for (auto& device : robot_.all()) {
        if (device.enabled() && device.kind != DeviceKind::motor) {
            device.reading = {0.0, 0.0, 0.0};
        }
    }
    const auto& columns = reader_.columns();
    const auto& row = reader_.row();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // The tag was resolved by Parser::column() against this same registry, so the pointer is
        // used without a null check. Values for a disabled sensor are skipped, but their row is
        // still used up.
        Device* device = robot_.get(columns[i].device);
        if (device->enabled()) {
            device->reading[static_cast<std::size_t>(columns[i].component)] = row[i];
        }
    }
    return durationMs;
}

std::unique_ptr<ReplayBackend> open_replay(const std::string& path, DeviceRegistry robot) {
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file) {
        throw InputError("replay file '" + path + "': cannot be read");
    }
    return std::make_unique<ReplayBackend>(std::move(robot), std::move(file), path);
}

}  // namespace pucksim
