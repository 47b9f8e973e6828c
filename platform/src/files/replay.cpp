/*
 * Checks a whole replay, then plays it back a row per step. Text passes line by line through
 * ReplayReader::read_line, which takes the first line with content as the header and later ones as
 * rows, while LineParser resolves names and numbers and throws InputError with the place.
 * ReplayBackend first runs its input through a throwaway reader and rewinds it; step() then pulls
 * rows through reader_ and copies them into the enabled devices. Both passes share buffer_, and
 * line_ is a view into it that holds only until the next call of next_line().
 */
#include "replay.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "input_text.hpp"
#include "pucksim/input_error.hpp"
#include "stop_signal.hpp"
#include "warnings.hpp"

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
        // Without a further comma the length is huge and substr cuts it to the rest of the line.
        // Empty fields are kept, so "1,,2" gives three fields and "1," gives two, and a missing
        // value cannot shift the ones after it into the wrong column.
        fields.push_back(trim(line.substr(start, comma - start)));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// The header's column names and a row's values, each checked against the robot's devices.
class LineParser {
  public:
    LineParser(std::string_view fileName, const DeviceRegistry& robot)
        : fileName_(fileName), robot_(robot) {}

    [[noreturn]] void fail(std::size_t line, std::size_t field, const std::string& what) const {
        std::ostringstream message;
        message << "replay file '" << fileName_ << "', line " << line;
        // Columns count from 1; a field of 0 means the complaint is about the line as a whole.
        if (field > 0) {
            message << ", column " << field;
        }
        message << ": " << what;
        throw InputError(message.str());
    }

    // Turns a header name into a device tag and a component. For "gps[1]" the bracket is at 3 and
    // the size is 6, so the index is the 6 - 3 - 2 = 1 character from position 4, giving component
    // 1 of "gps". A component of -1 marks a name without an index until the device's kind tells
    // whether one is required.
    ReplayColumn column(std::string_view name, std::size_t line, std::size_t field) const {
        std::string_view device = name;
        int component = -1;
        if (!name.empty() && name.back() == ']') {
            const auto open = name.rfind('[');
            if (open == std::string_view::npos) {
                fail(line, field, "expected a device name or NAME[INDEX], found " + excerpt(name));
            }
            const auto index = name.substr(open + 1, name.size() - open - 2);
            if (index.size() != 1 || index[0] < '0' || index[0] > '2') {
                fail(line, field, "expected a component index 0, 1 or 2 in " + excerpt(name));
            }
            component = index[0] - '0';
            // Trimmed again, so "gps [1]" names the same device as "gps[1]".
            device = trim(name.substr(0, open));
        }
        if (device.empty()) {
            fail(line, field, "expected a device name, found an empty column name");
        }
        const auto tag = robot_.find(device);
        const Device* found = robot_.get(tag);
        if (found == nullptr) {
            fail(line, field, "unknown device " + excerpt(device) + "; expected " + sensor_names());
        }
        if (found->kind == DeviceKind::camera) {
            fail(line, field,
                 "'" + std::string(device) +
                     "' is the camera, whose frames a replay does not hold; expected a sensor of "
                     "numbers");
        }
        if (!is_sensor(found->kind)) {
            fail(line, field,
                 "'" + std::string(device) + "' is " + article(kind_name(found->kind)) +
                     "; expected a sensor, which a replay feeds");
        }
        // A three-component device must have an index and a single-valued one must not, so a
        // column stands for exactly one number.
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
            if (is_sensor(device.kind) && device.kind != DeviceKind::camera) {
                names += " '" + device.name + "'";
            }
        }
        return names;
    }

    double number(std::string_view text, std::size_t line, std::size_t field) const {
        const auto parsed = parse_number(text);
        if (parsed.status == ParsedNumber::out_of_range) {
            fail(line, field,
                 "the value " + excerpt(text) +
                     " is out of range, beyond the largest double; write inf or -inf for an "
                     "infinite reading");
        }
        if (parsed.status != ParsedNumber::ok) {
            fail(line, field,
                 "expected a number (C-locale decimal, nan, inf or -inf), found " + excerpt(text));
        }
        return parsed.value;
    }

  private:
    // A view and a reference: the file name and the registry must outlive the parser, which is why
    // one is made afresh where it is needed.
    std::string_view fileName_;
    const DeviceRegistry& robot_;
};

// An unlinked temporary file to copy an input into that cannot be read twice.
std::unique_ptr<std::fstream> temporary_copy(const std::string& fileName) {
    std::error_code error;
    const auto directory = std::filesystem::temp_directory_path(error);
    std::string name =
        (error ? std::filesystem::path("/tmp") : directory) / "pucksim-replay-XXXXXX";
    // mkstemp writes the name it chose over the X's in place, so `name` afterwards leads to the
    // new file.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        throw InputError("replay file '" + fileName +
                         "': cannot be copied for reading (it is not a plain file): no "
                         "temporary file in '" +
                         name.substr(0, name.rfind('/')) + "': " + std::strerror(errno));
    }
    // The stream must be opened before the name is unlinked. From then on the file lives only
    // through the stream and vanishes when that closes, however the program ends.
    auto copy = std::make_unique<std::fstream>(
        name, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    ::close(fd);
    ::unlink(name.c_str());
    return copy;
}

}  // namespace

ReplayReader::ReplayReader(std::string fileName, const DeviceRegistry& robot)
    : fileName_(std::move(fileName)), robot_(robot) {}

bool ReplayReader::read_line(std::string_view line) {
    const LineParser parser(fileName_, robot_);
    // Blank and comment lines are counted too, so the numbers in messages match the file.
    ++lineNumber_;
    if (line.size() > replayLineLimit) {
        --lineNumber_;
        next_line_too_long();
    }
    if (lineNumber_ == 1 && line.starts_with(byteOrderMark)) {
        line.remove_prefix(byteOrderMark.size());
    }
    // Files with CRLF line ends leave a carriage return here, which trim() does not remove.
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
            for (const auto& earlier : columns_) {
                // Compared by device and component rather than by spelling, so "gps[0]" and "gps
                // [0]" count as the same column.
                if (earlier.device == column.device && earlier.component == column.component) {
                    parser.fail(lineNumber_, i + 1,
                                "column " + excerpt(fields[i]) +
                                    " appears twice; expected each sensor value once");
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
    // The same vector is refilled for each row, so what row() returned earlier changes with the
    // next data line.
    row_.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        row_.push_back(parser.number(fields[i], lineNumber_, i + 1));
    }
    return true;
}

void ReplayReader::finish() const {
    if (!haveHeader_) {
        LineParser(fileName_, robot_)
            .fail(lineNumber_ == 0 ? 1 : lineNumber_, 0,
                  "expected a header line of sensor column names, found none");
    }
}

void ReplayReader::next_line_too_long() const {
    LineParser(fileName_, robot_)
        .fail(lineNumber_ + 1, 0,
              "longer than the limit of " + std::to_string(replayLineLimit) +
                  " bytes for a replay line");
}

// A last line without a line end is read like the others, and a line end at the very end adds no
// empty line. The columns are copied only after finish() has made sure there was a header.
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
        start = end + 1;
    }
    reader.finish();
    data.columns = reader.columns();
    return data;
}

// reader_ is built from the members because the parameters have been moved from by then, so robot_
// and fileName_ must stay declared before it. It keeps a reference to robot_, which a copied
// backend would still point at the old object.
ReplayBackend::ReplayBackend(DeviceRegistry robot, std::unique_ptr<std::istream> input,
                             std::string fileName)
    : robot_(std::move(robot)),
      input_(std::move(input)),
      fileName_(std::move(fileName)),
      reader_(fileName_, robot_) {
    ReplayReader check(fileName_, robot_);
    std::unique_ptr<std::fstream> copy;
    // tellg() gives -1 for an input that cannot seek, such as a pipe.
    if (input_->tellg() < 0) {
        copy = temporary_copy(fileName_);
    }
    while (next_line(*input_, check)) {
        stop_if_asked();
        check.read_line(line_);
        // The line is copied as it was read, comments and carriage returns included, so line
        // numbers are the same in the copy.
        if (copy && !(*copy << line_ << '\n')) {
            throw InputError("replay file '" + fileName_ +
                             "': cannot be copied for reading (it is not a plain file): the "
                             "temporary file cannot be written");
        }
    }
    check.finish();
    if (copy) {
        input_ = std::move(copy);
    }
    // Reaching the end left the fail bit set, and seekg() does nothing until it is cleared. On the
    // copy, the seek also switches the stream from writing to reading.
    input_->clear();
    input_->seekg(0);
    if (!*input_) {
        throw InputError("replay file '" + fileName_ + "': cannot be read twice (rewound)");
    }
}

bool ReplayBackend::next_line(std::istream& input, const ReplayReader& reader) {
    // Room for one byte beyond the limit, so a line that long is seen and refused.
    if (buffer_.empty()) {
        // For the limit of 65536 this is 65538 bytes: 65537 characters and the closing null. A
        // line of 65537 gets through getline and is refused by read_line(); a longer one fills the
        // buffer and is refused below.
        buffer_.resize(replayLineLimit + 2);
    }
    // Cleared so that a value found after a failure comes from this read and not from an earlier
    // call.
    errno = 0;
    input.getline(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    if (input.bad()) {
        throw InputError("replay file '" + fileName_ + "': cannot be read: " +
                         (errno != 0 ? std::strerror(errno) : "read error"));
    }
    // Failing short of the end means the buffer filled up before a line end came. At the end of
    // the file the fail bit only says that nothing was left to read.
    if (input.fail() && !input.eof()) {
        reader.next_line_too_long();
    }
    const auto extracted = static_cast<std::size_t>(input.gcount());
    // Without the end of the file, the line end was taken too.
    line_ = std::string_view(buffer_.data(), input.eof() ? extracted : extracted - 1);
    // A blank line still counts its line end, so zero characters come only at the end of the file.
    return extracted > 0;
}

bool ReplayBackend::next_row() {
    try {
        // Lines that hold no values are passed over until a row turns up. Once ended_ is set the
        // input is not touched again, so later steps keep ending the run.
        while (!ended_ && next_line(*input_, reader_)) {
            if (reader_.read_line(line_)) {
                return true;
            }
        }
    } catch (const InputError& error) {
        // Checked at the start: only a file changed during the run gets here.
        warn(Warning::replayChanged, {}, [&] {
            return std::string(error.what()) + " (the file changed during the run); the run ends";
        });
    }
    ended_ = true;
    return false;
}

void ReplayBackend::replay_frames(const std::string& path) {
    frames_ = read_frames_file(path);
}

// A replay has no world to see: the frame the run wrote last by now, or black without a
// frames file.
void ReplayBackend::show_frame(Device& camera) {
    if (!frames_) {
        camera.image.assign(
            4 * static_cast<std::size_t>(camera.width) * static_cast<std::size_t>(camera.height),
            0);
        // Four bytes a pixel, the fourth being alpha: the black is opaque.
        for (std::size_t i = 3; i < camera.image.size(); i += 4) {
            camera.image[i] = 255;
        }
        camera.read = true;
        return;
    }
    const std::vector<RecordedFrame>& frames = *frames_;
    // Needs the frames in order of time. With frames at 32, 64 and 96 ms and the time at 64, the
    // first two are passed, the second stays in the camera and nextFrame_ waits at the third. When
    // no new frame is due, the camera keeps its image and its read flag is left alone.
    while (nextFrame_ < frames.size() && frames[nextFrame_].timeMs <= timeMs_) {
        const RecordedFrame& frame = frames[nextFrame_++];
        camera.width = frame.width;
        camera.height = frame.height;
        camera.fov = frame.fov;
        camera.image = frame.bgra;
        camera.read = true;
    }
}

int ReplayBackend::step(int durationMs) {
    // The row is fetched before anything changes, so a step past the last row leaves the time and
    // the readings as they were.
    if (!next_row()) {
        return -1;
    }
    // Advanced before the devices are visited, since show_frame() picks frames by the time at the
    // end of the step.
    timeMs_ += durationMs;
    for (auto& device : robot_.all()) {
        if (device.enabled() && is_sensor(device.kind)) {
            // Zeroed before the row is laid over it, so a sensor without a column does not keep an
            // old reading.
            device.reading = {0.0, 0.0, 0.0};
        }
        if (device.enabled() && device.kind == DeviceKind::camera) {
            show_frame(device);
        }
    }
    const auto& columns = reader_.columns();
    const auto& row = reader_.row();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Device* device = robot_.get(columns[i].device);
        // The pointer is not null, since the header was checked against this registry. Values for
        // a sensor that is not enabled are dropped.
        if (device->enabled()) {
            device->reading[static_cast<std::size_t>(columns[i].component)] = row[i];
        }
    }
    return durationMs;
}

std::unique_ptr<ReplayBackend> open_replay(const std::string& path, DeviceRegistry robot) {
    struct stat status {};
    // A directory can be opened for reading on POSIX systems and would fail only later with a less
    // clear message. When stat itself fails, the open below reports why.
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw InputError("replay file '" + path + "': is a directory; expected a file of rows");
    }
    errno = 0;
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file && errno == EINTR) {
        stop_if_asked();  // a FIFO's open ended by a stop signal
    }
    if (!*file) {
        throw InputError("replay file '" + path + "': cannot be read" +
                         (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    }
    return std::make_unique<ReplayBackend>(std::move(robot), std::move(file), path);
}

}  // namespace pucksim
