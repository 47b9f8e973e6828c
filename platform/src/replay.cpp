#include "replay.hpp"

#include <charconv>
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

std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const auto comma = line.find(',', start);
        fields.push_back(trim(line.substr(start, comma - start)));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

class Parser {
  public:
    Parser(std::string_view fileName, const DeviceRegistry& robot)
        : fileName_(fileName), robot_(robot) {}

    [[noreturn]] void fail(std::size_t line, std::size_t field, const std::string& what) const {
        std::ostringstream message;
        message << "replay file '" << fileName_ << "', line " << line;
        if (field > 0) {
            message << ", column " << field;
        }
        message << ": " << what;
        throw InputError(message.str());
    }

    ReplayColumn column(std::string_view name, std::size_t line, std::size_t field) const {
        std::string_view device = name;
        int component = -1;
        if (!name.empty() && name.back() == ']') {
            const auto open = name.rfind('[');
            if (open == std::string_view::npos) {
                fail(line, field,
                     "expected a device name or NAME[INDEX], found '" + std::string(name) + "'");
            }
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
        if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') {
            digits.remove_prefix(1);
        }
        double value = 0.0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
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

ReplayData parse_replay(std::string_view text, std::string_view fileName,
                        const DeviceRegistry& robot) {
    const Parser parser(fileName, robot);
    ReplayData data;
    bool haveHeader = false;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const auto content = trim(line);
        if (content.empty() || content.front() == '#') {
            continue;
        }
        const auto fields = split_fields(content);
        if (!haveHeader) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const auto column = parser.column(fields[i], lineNumber, i + 1);
                for (const auto& earlier : data.columns) {
                    if (earlier.device == column.device && earlier.component == column.component) {
                        parser.fail(lineNumber, i + 1,
                                    "column '" + std::string(fields[i]) +
                                        "' appears twice; expected each sensor value once");
                    }
                }
                data.columns.push_back(column);
            }
            haveHeader = true;
            continue;
        }
        if (fields.size() != data.columns.size()) {
            parser.fail(lineNumber, 0,
                        "expected " + std::to_string(data.columns.size()) +
                            " values, one per header column, found " +
                            std::to_string(fields.size()));
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            data.values.push_back(parser.number(fields[i], lineNumber, i + 1));
        }
        ++data.rows;
    }
    if (!haveHeader) {
        parser.fail(lineNumber == 0 ? 1 : lineNumber, 0,
                    "expected a header line of sensor column names, found none");
    }
    return data;
}

ReplayData load_replay(const std::string& path, const DeviceRegistry& robot) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw InputError("replay file '" + path + "': cannot be read");
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        throw InputError("replay file '" + path + "': cannot be read");
    }
    return parse_replay(text.str(), path, robot);
}

ReplayBackend::ReplayBackend(DeviceRegistry robot, ReplayData data)
    : robot_(std::move(robot)), data_(std::move(data)) {}

int ReplayBackend::step(int durationMs) {
    if (nextRow_ >= data_.rows) {
        return -1;
    }
    for (auto& device : robot_.all()) {
        if (device.enabled() && device.kind != DeviceKind::motor) {
            device.reading = {0.0, 0.0, 0.0};
        }
    }
    const double* row = &data_.values[nextRow_ * data_.columns.size()];
    for (std::size_t i = 0; i < data_.columns.size(); ++i) {
        Device* device = robot_.get(data_.columns[i].device);
        if (device->enabled()) {
            device->reading[static_cast<std::size_t>(data_.columns[i].component)] = row[i];
        }
    }
    ++nextRow_;
    return durationMs;
}

}  // namespace pucksim
