/*
 * Reads what a run left in its directory: track, log, trace, device readings and camera frames.
 * The track comes first, because read_devices and read_frames tie their rows to its points by
 * time, within 1e-6 s. Both give an empty result for a file that cannot be opened and throw a
 * RunnerError with the line number for a malformed one. devices_beside and frames_beside turn that
 * error into an entry in `problems`, so the caller can go on without that part.
 */
#include "common/run_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>

#include "common/runner_error.hpp"
#include "common/text.hpp"
#include "pucksim/epuck.hpp"
#include "pucksim/portable.hpp"

namespace runner {

namespace fs = std::filesystem;

namespace {

enum class DeviceColumn { sensor, led, none };

// What a column of devices.csv holds by its name, the model's name of the device.
DeviceColumn device_column(std::string_view name) {
    namespace epuck = pucksim::epuck;
    const auto named = [&](const auto& devices) {
        return std::any_of(devices.begin(), devices.end(),
                           [&](const auto& d) { return d.name == name; });
    };
    if (named(epuck::proximitySensors) || named(epuck::groundSensors) ||
        name == epuck::timeOfFlight.name) {
        return DeviceColumn::sensor;
    }
    return named(epuck::leds) ? DeviceColumn::led : DeviceColumn::none;
}

// The fields are views into `line` and die with it or with its next change. Empty fields are kept:
// "a,,b" gives three, and an empty line gives one, so front() can be used on the result.
void split_fields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    for (std::size_t at = 0;;) {
        const std::size_t comma = line.find(',', at);
        fields.push_back(line.substr(at, comma == std::string_view::npos ? comma : comma - at));
        if (comma == std::string_view::npos) {
            return;
        }
        at = comma + 1;
    }
}

// The whole field as a finite number, read as the track's are.
std::optional<double> number_of(std::string_view field) {
    double value = 0;
    const char* last = field.data() + field.size();
    const auto [end, error] = pucksim::portable::from_chars(field.data(), last, value);
    // A number with something after it, such as "1.5x", is refused, and so are infinities and NaN.
    if (error != std::errc() || end != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string shown_field(std::string_view field) {
    return "'" + printable(field.substr(0, 24)) + (field.size() > 24 ? "...'" : "'");
}

}  // namespace

// Blank lines decide what a step is. If there are some, only a line straight after a blank one is
// a step: "a", "", "b", "c" gives the step b, with a and c in `other`. If there are none, each
// line is a step.
Trace read_trace(const fs::path& path) {
    std::ifstream in(path);
    Trace trace;
    // Taken before reading, since the stream also ends up failed after a file read to its end.
    trace.missing = !in;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(std::move(line));
    }
    const bool spaced = std::find(lines.begin(), lines.end(), "") != lines.end();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            continue;
        }
        const bool step = !spaced || (i > 0 && lines[i - 1].empty());
        (step ? trace.steps : trace.other).push_back(lines[i]);
    }
    return trace;
}

// The name has to start the line or follow a space, so that "x" is not found inside "max = 3". The
// 3 added below skips " = ", and strtod stops at the first character that is no part of the
// number, so a unit may follow.
std::optional<double> traced(const std::string& line, std::string_view name) {
    const auto at = line.find(std::string(name) + " = ");
    if (at == std::string::npos || (at != 0 && line[at - 1] != ' ')) {
        return std::nullopt;
    }
    return std::strtod(line.c_str() + at + name.size() + 3, nullptr);
}

// The header line settles where each column goes; each later row then adds one reading to each
// sensor, but an entry to an LED only when its value changes. Any error abandons the whole result,
// not just the row.
Devices read_devices(const fs::path& path, const Track& track) {
    Devices devices;
    // Read a line at a time into columns of numbers: a long run's file is not kept whole.
    std::ifstream in(path);
    if (!in) {
        return devices;
    }
    std::vector<std::string_view> fields;
    // Entry k belongs to field k + 1 of a row and holds the index into `sensors` or `leds`, as its
    // kind says.
    std::vector<std::pair<DeviceColumn, std::size_t>> columns;  // each field's, past the time
    bool header = false;
    int number = 0;
    // Does not return, and the code after each call relies on that. `number` is captured by
    // reference, so the message names the line being read.
    const auto fail = [&](const std::string& what) {
        throw RunnerError("devices '" + path.string() + "', line " + std::to_string(number) + ": " +
                          what);
    };
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Skipped lines are still counted, so that the number in a message is the file's own.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        split_fields(line, fields);
        if (!header) {
            if (fields.front() != "t") {
                fail("expected the header t,ps0,...,led9");
            }
            // Holds views into `line`, so it must not outlive this turn of the loop; the names
            // that are kept are copied.
            std::set<std::string_view> seen;
            for (std::size_t k = 1; k < fields.size(); ++k) {
                const DeviceColumn kind = device_column(fields[k]);
                if (kind == DeviceColumn::none) {
                    fail("the column " + shown_field(fields[k]) + " names no device of the robot");
                }
                if (!seen.insert(fields[k]).second) {
                    fail("the column " + shown_field(fields[k]) + " comes twice");
                }
                const std::string name(fields[k]);
                if (kind == DeviceColumn::sensor) {
                    // The size before the push is the index the new device will have.
                    columns.emplace_back(kind, devices.sensors.size());
                    devices.sensors.push_back({name, {}});
                } else {
                    columns.emplace_back(kind, devices.leds.size());
                    devices.leds.push_back({name, {}});
                }
            }
            header = true;
            continue;
        }
        // Row n of the data belongs to point n of the track.
        const std::size_t row = devices.rows;
        if (fields.size() != columns.size() + 1) {
            fail("expected " + std::to_string(columns.size() + 1) +
                 " fields, as the header has, found " + std::to_string(fields.size()));
        }
        // Has to come before the time check, which indexes the track with `row`. Fewer rows than
        // points are accepted.
        if (row >= track.points.size()) {
            fail("a row past the track's last pose, of " + std::to_string(track.points.size()));
        }
        const auto t = number_of(fields.front());
        // The platform writes both files in the same step: a time apart is another run's row.
        if (!t || std::abs(*t - track.points[row].time) > 1e-6) {
            fail("the time " + shown_field(fields.front()) + " is not the track's " +
                 fixed(track.points[row].time, 3) + " s of that step");
        }
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const std::string_view field = fields[k + 1];
            const auto value = number_of(field);
            const auto [kind, at] = columns[k];
            if (kind == DeviceColumn::sensor) {
                // An empty field means no reading and is stored as NaN, so that values[n] stays
                // the reading of row n. Text that is no number is refused.
                if (!value && !field.empty()) {
                    fail(devices.sensors[at].name + ": expected a reading or nothing, found " +
                         shown_field(field));
                }
                devices.sensors[at].values.push_back(value.value_or(NAN));
                continue;
            }
            if (!value) {
                fail(devices.leds[at].name + ": expected the value it was set to, found " +
                     shown_field(field));
            }
            auto& changes = devices.leds[at].changes;
            // The first row always makes an entry. The values 0, 0, 1, 1, 0 are kept as 0 from row
            // 0, 1 from row 2 and 0 from row 4.
            if (changes.empty() || changes.back().value != *value) {
                changes.push_back({row, *value});
            }
        }
        ++devices.rows;
    }
    return devices;
}

// Keeps a thinned set of frames, each with the index of its track point. `every` is the number of
// points over maxFramesKept, rounded up and at least 1: with a limit of 100, 250 points would give
// (250 + 99) / 100 = 3.
CameraFrames read_frames(const fs::path& path, const Track& track) {
    CameraFrames frames;
    std::ifstream in(path);
    if (!in) {
        return frames;
    }
    // A long run keeps a frame every so many steps at most, so that its page stays in reach.
    frames.every =
        std::max<std::size_t>(1, (track.points.size() + maxFramesKept - 1) / maxFramesKept);
    std::vector<std::string_view> fields;
    int number = 0;
    // Only moves forward, so the track is walked once for the whole file, and a frame earlier than
    // the one before it matches no point and is refused.
    std::size_t point = 0;
    const auto fail = [&](const std::string& what) {
        throw RunnerError("frames '" + path.string() + "', line " + std::to_string(number) + ": " +
                          what);
    };
    for (std::string line; std::getline(in, line);) {
        ++number;
        split_fields(line, fields);
        // Unlike in the devices file, the header must be the very first line, and blank or # lines
        // are not skipped.
        if (number == 1) {
            if (line != "t,width,height,fov,rgb") {
                fail("expected the header t,width,height,fov,rgb");
            }
            continue;
        }
        if (fields.size() != 5) {
            fail("expected 5 fields, the time, width, height, field of view and pixels");
        }
        const auto t = number_of(fields[0]);
        const auto w = number_of(fields[1]);
        const auto h = number_of(fields[2]);
        const auto fov = number_of(fields[3]);
        // Three bytes a pixel, and four base64 characters for every three bytes: 2 by 2 pixels are
        // 12 bytes, so 16 characters. Only the length is checked here, not the characters.
        if (!t || !w || !h || !fov || *w < 1 || *h < 1 ||
            fields[4].size() != (static_cast<std::size_t>(*w * *h * 3) + 2) / 3 * 4) {
            fail("expected a frame's time, sides, field of view and its pixels in base64");
        }
        // The track's point of the same time: frames come at some steps, in order.
        while (point < track.points.size() && track.points[point].time < *t - 1e-6) {
            ++point;
        }
        if (point == track.points.size() || std::abs(track.points[point].time - *t) > 1e-6) {
            fail("the time " + std::string(fields[0]) + " s is no step's of the track");
        }
        frames.width = static_cast<int>(*w);
        frames.height = static_cast<int>(*h);
        // Dropped when picture and field of view equal those last kept, or when it comes too soon:
        // with `every` 3 and step 6 kept, steps 7 and 8 are passed over and 9 is the next that can
        // be kept.
        if (!frames.images.empty() &&
            ((frames.images.back() == fields[4] && frames.fovs.back() == *fov) ||
             point < frames.steps.back() + frames.every)) {
            continue;
        }
        // The three lists grow together: one index means the same frame in each.
        frames.steps.push_back(point);
        frames.fovs.push_back(*fov);
        frames.images.emplace_back(fields[4]);
    }
    return frames;
}

// Only a RunnerError is turned into a problem; any other exception goes on to the caller.
CameraFrames frames_beside(const fs::path& directory, const Track& track,
                           std::vector<std::string>& problems) {
    try {
        return read_frames(directory / runFile::frames, track);
    } catch (const RunnerError& error) {
        problems.push_back(std::string(error.what()) + "; the page shows no camera");
        return {};
    }
}

Devices devices_beside(const fs::path& directory, const Track& track,
                       std::vector<std::string>& problems) {
    try {
        return read_devices(directory / runFile::devices, track);
    } catch (const RunnerError& error) {
        problems.push_back(std::string(error.what()) + "; the page shows no devices");
        return {};
    }
}

// The track is required and must have a pose. The log and the trace are read only if `read` asks
// for them; a log asked for must exist, while an absent trace is only marked as missing.
RunFiles read_run_files(const Experiment& e, const fs::path& directory, FilesRead read) {
    RunFiles files;
    files.track = read_track(directory / runFile::track);
    if (files.track.points.empty()) {
        throw RunnerError("the track '" + (directory / runFile::track).string() + "' has no pose");
    }
    if (read.log) {
        const fs::path log = directory / std::string(e.log);
        if (!fs::exists(log)) {
            throw RunnerError("the run left no log '" + log.string() + "'");
        }
        files.log = read_log_script(log);
    }
    if (read.trace) {
        files.trace = read_trace(directory / runFile::trace);
    }
    return files;
}

// The index of the track point that follows as many points as the log has rows. It is given only
// for a finished log and when the track has a point beyond it: 100 rows need at least 102 points
// and give 100, while 101 points give nothing.
std::optional<std::size_t> stop_step(const RunFiles& files) {
    const std::size_t rows = files.log.rows.size();
    if (!files.log.finished || rows == 0 || rows + 1 >= files.track.points.size()) {
        return std::nullopt;
    }
    return rows;
}

}  // namespace runner
