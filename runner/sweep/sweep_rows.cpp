/*
 * Writes each run of a sweep as one line of CSV, and on reading holds a line against the text
 * these same functions would write for that run of the plan. The input, start and measure fields
 * come from shared helpers on both sides, so the comparison is of strings and needs no tolerance.
 * Reading goes in order: csv_records splits the text, checked_row settles the form of each record,
 * and digest_problem then relies on that form. No state is kept between calls.
 */
#include "sweep/sweep_rows.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/child_process.hpp"
#include "common/content_digest.hpp"
#include "common/option_values.hpp"
#include "measures/measures.hpp"
#include "sweep/sweep_tracks.hpp"

namespace runner {
namespace {

// The start in world coordinates, at the height the world gives the robot.
pucksim::Vec3 start_position(const PlannedRun& run) {
    const auto& world = run.world->description;
    const auto& robot = swept_robot(*run.world);
    return pucksim::to_world(pucksim::to_plane(run.start.floor(), world.frame),
                             pucksim::height_of(robot.translation, world.frame), world.frame);
}

// The fields before the status, as the sweep writes them for `run`: its number,
// controller, world, seed and start, and the values of the varied fields.
std::vector<std::string> input_fields(const PlannedRun& run) {
    const auto at = start_position(run);
    std::vector<std::string> fields = {
        std::to_string(run.index), std::string(run.world->experiment->controller),
        run.world->shown,          std::to_string(run.seed),
        number_text(at[0]),        number_text(at[1]),
        number_text(at[2]),        number_text(run.start.heading)};
    // The varied values carry no names here: they must stand in the order of the request's
    // variations, from which input_names takes their columns.
    fields.insert(fields.end(), run.world->values.begin(), run.world->values.end());
    return fields;
}

// Must stay parallel to input_fields, name for value: checked_row uses one index for both, and
// takes the length of this list as the position of the status.
std::vector<std::string> input_names(const SweepPlan& plan) {
    std::vector<std::string> names = {"run",       "controller", "world",     "seed",
                                      "start_x_m", "start_y_m",  "start_z_m", "start_heading_rad"};
    for (const auto& variation : plan.request().vary) {
        names.push_back(variation.column());
    }
    return names;
}

// The start on the floor by the compass, the same in every world of the sweep: written
// after the experiment's own measures, before the end on the floor, so that the columns
// of the world's own frame and of the floor each stand together. Its heading on the grid,
// as a heading turned into another frame is within 0.05 mrad of it.
const std::array<std::string, 3> startFloorNames = {"start_east_m", "start_north_m",
                                                    "start_floor_heading_rad"};

// The values in the order of startFloorNames, already as text, so that checked_row can compare
// them with a row's fields as strings.
std::array<std::string, 3> start_floor_fields(const PlannedRun& run) {
    const auto floor =
        pucksim::to_compass(run.start.floor(), run.start.heading, run.world->description.frame);
    return {number_text(floor.east), number_text(floor.north), number_text(on_grid(floor.heading))};
}

// Where the start on the floor goes among the fields after the status.
std::size_t start_floor_at(const SweepPlan& plan) {
    // An index into plan.measures(): the three floor columns go before the measure at this index,
    // or after the last one when the experiment's own measures are all there are.
    return measures_of(plan.experiment()).size();
}

// "0", "17": the run's number as the sweep writes it, below `runs`.
std::optional<std::size_t> run_number(const std::string& text, std::size_t runs) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Writing the number again and comparing refuses spellings that parse but are not the sweep's
    // own: "007" reads as 7, which is written "7". The bound is exclusive.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        std::to_string(value) != text || value >= runs) {
        return std::nullopt;
    }
    return value;
}

// Accepts the three plain words, or "exit " or "signal " followed by a number from 1 to 255
// without leading zeros: "exit 3" passes, while "exit 0", "exit 03" and "exit 256" do not.
bool known_status(const std::string& status) {
    if (status == "ok" || status == "unmeasured" || status == "scratch") {
        return true;
    }
    for (const std::string kind : {"exit ", "signal "}) {
        if (status.starts_with(kind)) {
            const std::string number = status.substr(kind.size());
            int value = 0;
            const auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), value);
            return error == std::errc() && end == number.data() + number.size() &&
                   std::to_string(value) == number && value > 0 && value < 256;
        }
    }
    return false;
}

// A measure's field as the sweep writes its value: nothing, or its decimals.
bool measure_field(const Measure& measure, const std::string& text) {
    if (text.empty()) {
        return true;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The value must come out of measure_text as the very text read, so a number that parses well
    // but is written in another way is refused.
    return error == std::errc() && end == text.data() + text.size() &&
           measure_text(measure, value) == text;
}

}  // namespace

// Quotes only where it must, and doubles the quotes inside: a,"b" becomes "a,""b""". checked_row
// counts on each text having this one written form.
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// The start's own numbers, not turned into world coordinates as those of a row are.
std::string start_text(const Start& start) {
    return number_text(start.a) + "," + number_text(start.b) + "," + number_text(start.heading);
}

std::string csv_header(const SweepPlan& plan) {
    std::string header;
    for (const auto& name : input_names(plan)) {
        header += (header.empty() ? "" : ",") + name;
    }
    header += ",status";
    const auto& measures = plan.measures();
    // One turn more than there are measures, so that the floor columns still find their place when
    // they come after the last one. With 2 measures of the experiment among 4, they stand between
    // the second and the third.
    for (std::size_t i = 0; i <= measures.size(); ++i) {
        if (i == start_floor_at(plan)) {
            for (const auto& name : startFloorNames) {
                header += "," + name;
            }
        }
        header += i < measures.size() ? "," + measures[i].column : "";
    }
    return header + ",digest\n";
}

std::string row_digest(std::string_view row, std::string_view trackRows) {
    // Room for the longest case: 20 digits of a 64-bit count, the colon, 16 hexadecimal digits and
    // the terminator make 38.
    char text[48];
    std::snprintf(text, sizeof text, "%zu:%016llx",
                  static_cast<std::size_t>(std::count(trackRows.begin(), trackRows.end(), '\n')),
                  static_cast<unsigned long long>(fnv1a64(trackRows, fnv1a64(row))));
    return text;
}

std::string csv_row(const SweepPlan& plan, const PlannedRun& run, const std::string& status,
                    const std::vector<std::optional<double>>& values, std::string_view trackRows) {
    std::string row;
    for (const auto& field : input_fields(run)) {
        row += (row.empty() ? "" : ",") + csv_field(field);
    }
    // Goes in unquoted: the forms known_status accepts hold no comma, quote or line break.
    row += "," + status;
    const auto& measures = plan.measures();
    for (std::size_t i = 0; i <= measures.size(); ++i) {
        if (i == start_floor_at(plan)) {
            for (const auto& field : start_floor_fields(run)) {
                row += "," + field;
            }
        }
        if (i < measures.size()) {
            // Measures beyond the end of `values` become empty fields, so a run with no values
            // still has a row of full width.
            row += "," + (i < values.size() ? measure_text(measures[i], values[i]) : "");
        }
    }
    // The digest is taken of the row without the comma that follows it and without the line break;
    // digest_problem has to cut the row back to the same bytes.
    return row + "," + row_digest(row, trackRows) + "\n";
}

std::string without_digest(std::string_view row) {
    const auto comma = row.rfind(',');
    // The search is from the right because a quoted field may hold commas, while the digest holds
    // none. A row with no comma leaves only the line break.
    return std::string(row.substr(0, comma == std::string_view::npos ? 0 : comma)) + "\n";
}

// Call it only for a record that checked_row has accepted: the last field is parsed here without a
// check, and std::stoull throws on text that is no number.
std::string digest_problem(const CsvRecord& record, std::string_view trackRows,
                           const std::string& tracksWhere) {
    const std::string& digest = record.fields.back();
    const std::size_t points = std::stoull(digest.substr(0, digest.find(':')));
    const auto found =
        static_cast<std::size_t>(std::count(trackRows.begin(), trackRows.end(), '\n'));
    // The counts are compared before the hashes, since a missing or shortened track can then be
    // named as such.
    if (points != found) {
        return "run " + record.fields.front() + ": its digest counts " + std::to_string(points) +
               " points of its kept track, and " +
               (found == 0 ? std::string("none is kept") : std::to_string(found) + " are kept") +
               " in " + tracksWhere;
    }
    const std::string body = without_digest(record.text);
    // without_digest ends its text with a line break that was not part of the hashed row, so the
    // last byte is left off.
    if (row_digest(std::string_view(body).substr(0, body.size() - 1), trackRows) != digest) {
        return "run " + record.fields.front() +
               ": its digest is not that of its row and its kept track in " + tracksWhere +
               "; one of them was changed after the sweep wrote them";
    }
    return {};
}

std::vector<CsvRecord> csv_records(std::string_view text, int firstLine, std::size_t& whole) {
    std::vector<CsvRecord> records;
    whole = 0;
    // A record starts with one empty field, to which characters are added; each comma outside
    // quotes opens the next.
    CsvRecord record{{}, {{}}, firstLine};
    int line = firstLine;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, two quotes in a row stand for one; the second is skipped so that it
            // does not close the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                record.fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                record.fields.back() += c;
                line += c == '\n' ? 1 : 0;
            }
        } else if (c == '"') {
            // A quote opens quoting even in the middle of a field. Such text is split without
            // complaint here, and checked_row refuses it when it writes the fields again.
            quoted = true;
        } else if (c == ',') {
            record.fields.emplace_back();
        } else if (c == '\n') {
            record.text = std::string(text.substr(whole, i + 1 - whole));
            records.push_back(std::move(record));
            // Moves only past a complete record, so at the end it marks where an unfinished last
            // record begins.
            whole = i + 1;
            record = CsvRecord{{}, {{}}, ++line};
        } else {
            record.fields.back() += c;
        }
    }
    return records;
}

// The steps build on each other: the field count makes the later indexing valid, and the run
// number picks the planned run that the inputs and the floor start are compared with. `refuse`
// throws, so nothing after it runs on a bad field.
std::size_t checked_row(const SweepPlan& plan, const CsvRecord& record, const std::string& where) {
    const auto refuse = [&](const std::string& what) {
        throw RunnerError(where + ", line " + std::to_string(record.line) + ": " + what);
    };
    const auto& measures = plan.measures();
    const auto& fields = record.fields;
    const auto names = input_names(plan);
    const std::size_t statusColumn = names.size();
    // Besides the inputs, measures and floor columns there are two more, the status and the
    // digest: 8 inputs and 4 measures make 8 + 2 + 4 + 3 = 17.
    const std::size_t count = statusColumn + 2 + measures.size() + startFloorNames.size();
    if (fields.size() != count) {
        refuse("expected " + std::to_string(count) + " fields, found " +
               std::to_string(fields.size()));
    }
    const auto index = run_number(fields[0], plan.size());
    if (!index) {
        refuse("run " + excerpt(fields[0]) + ": expected a run's number from 0 to " +
               std::to_string(plan.size() - 1) + ", as the sweep writes it");
    }
    const auto expected = input_fields(plan.run(*index));
    for (std::size_t i = 1; i < expected.size(); ++i) {
        if (fields[i] != expected[i]) {
            refuse(names[i] + " " + excerpt(fields[i]) + ": run " + fields[0] +
                   " of the sweep has " + excerpt(expected[i]));
        }
    }
    if (!known_status(fields[statusColumn])) {
        refuse("status " + excerpt(fields[statusColumn]) +
               ": expected ok, exit N, signal N, unmeasured or scratch");
    }
    const std::size_t floorAt = statusColumn + 1 + start_floor_at(plan);
    const auto floor = start_floor_fields(plan.run(*index));
    for (std::size_t i = 0; i < floor.size(); ++i) {
        if (fields[floorAt + i] != floor[i]) {
            refuse(startFloorNames[i] + " " + excerpt(fields[floorAt + i]) + ": run " + fields[0] +
                   " of the sweep has " + excerpt(floor[i]));
        }
    }
    for (std::size_t i = 0; i < measures.size(); ++i) {
        // Measures after the floor columns sit three places further on. With 8 inputs and 2 of 4
        // measures being the experiment's, the status is field 8, the measures are 9 and 10, the
        // floor start 11 to 13, and the third measure 14.
        const std::string& field =
            fields[statusColumn + 1 + i + (i >= start_floor_at(plan) ? floor.size() : 0)];
        if (!measure_field(measures[i], field)) {
            refuse(measures[i].column + " " + excerpt(field) +
                   ": expected nothing or a number of " + std::to_string(measures[i].decimals) +
                   " decimals");
        }
    }
    const std::string& digest = fields.back();
    const auto colon = digest.find(':');
    // Only the form is settled here: a count of at most keptTrackPoints, the colon, and exactly 16
    // lowercase digits, hence colon + 17 as the size. Whether the digest matches is for
    // digest_problem, which has the track.
    if (colon == std::string::npos || !run_number(digest.substr(0, colon), keptTrackPoints + 1) ||
        digest.size() != colon + 17 ||
        digest.find_first_not_of("0123456789abcdef", colon + 1) != std::string::npos) {
        refuse("digest " + excerpt(digest) +
               ": expected the points of its kept track and 16 hexadecimal digits, as "
               "500:0123456789abcdef");
    }
    // The fields alone do not show how they were quoted, as "ok" with quotes and ok without read
    // the same. Writing the whole record again and comparing its bytes finds such differences.
    std::string written;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        written += (i == 0 ? "" : ",") + csv_field(fields[i]);
    }
    if (written + "\n" != record.text) {
        refuse("its fields are quoted otherwise than the sweep writes them");
    }
    return *index;
}

// Checks nothing but the number of fields, and gives an empty string for a record too short to
// have a status.
std::string row_status(const SweepPlan& plan, const CsvRecord& record) {
    const std::size_t statusColumn = input_names(plan).size();
    return record.fields.size() > statusColumn ? record.fields[statusColumn] : "";
}

}  // namespace runner
