/*
 * Turns the track of a run into a few lines of text, finds those lines again in a file, and turns
 * them into a path to draw. kept_rows() thins and formats a track, and track_entry() puts a
 * heading before the rows for the journal. index_track_entries() and index_tracks() read the
 * journal and the finished table back, recording in a RowStore only where each run's rows lie, not
 * the rows themselves. The first stops quietly at an entry that is not whole, while the second
 * throws at the first bad line. page_path() parses one run's rows into JSON.
 */
#include "sweep/sweep_tracks.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/runner_error.hpp"
#include "pucksim/portable.hpp"
#include "sweep/sweep_plan.hpp"

namespace runner {
namespace {

// `most` of `count` indices at even steps, the first and the last among them.
std::vector<std::size_t> even_steps(std::size_t count, std::size_t most) {
    std::vector<std::size_t> picked;
    if (count <= most) {
        for (std::size_t i = 0; i < count; ++i) {
            picked.push_back(i);
        }
        return picked;
    }
    for (std::size_t k = 0; k < most; ++k) {
        // With 11 points and most 4 this picks 0, 3, 6 and 10. As count is greater than most here,
        // the step is over 1 and no index comes twice. A most of 1 takes the last point, which
        // also avoids dividing by zero.
        picked.push_back(most == 1 ? count - 1 : k * (count - 1) / (most - 1));
    }
    return picked;
}

// The run's number that begins a row, and where the rest begins.
bool leading_run(std::string_view line, std::size_t& run, std::size_t& rest) {
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), run);
    rest = static_cast<std::size_t>(end - line.data());
    // Comparing with the number written out again refuses other spellings of it, such as 007 for
    // 7. On success rest is the place of the comma.
    return error == std::errc() && rest < line.size() && line[rest] == ',' &&
           std::to_string(run) == line.substr(0, rest);
}

// The five numbers after the run's number.
bool row_numbers(std::string_view line, double (&values)[5]) {
    std::size_t run = 0;
    std::size_t at = 0;
    if (!leading_run(line, run, at)) {
        return false;
    }
    const char* p = line.data() + at + 1;
    const char* const last = line.data() + line.size();
    for (int i = 0; i < 5; ++i) {
        const auto [next, error] = pucksim::portable::from_chars(p, last, values[i]);
        // A comma must follow each of the first four numbers and the line must end right after the
        // fifth, so the line is passed without its newline. On false, values may be partly filled.
        if (error != std::errc() || (i < 4 ? next == last || *next != ',' : next != last)) {
            return false;
        }
        p = next + 1;
    }
    return true;
}

}  // namespace

std::size_t kept_points(std::size_t runs) {
    // 1,000 runs keep 500 points each, 10,000 keep 200, and 2,000,000 keep 2, so that a start and
    // an end remain. The inner max avoids dividing by zero for a sweep of no runs.
    return std::clamp<std::size_t>(keptPointsInAll / std::max<std::size_t>(runs, 1), 2,
                                   keptTrackPoints);
}

std::string tracks_header() {
    return "run,time,x,y,z,heading\n";
}

std::string kept_rows(std::size_t run, const Track& track, std::size_t most) {
    std::string rows;
    const std::string number = std::to_string(run);
    char text[32];
    const auto add = [&](double value, char after) {
        // The shortest text of a double takes at most 24 characters, as in
        // -2.2250738585072014e-308, so 32 are enough and the error is not looked at.
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        rows.append(text, end).push_back(after);
    };
    for (const std::size_t i : even_steps(track.points.size(), most)) {
        const TrackPoint& p = track.points[i];
        rows += number + ",";
        add(p.time, ',');
        add(p.position[0], ',');
        add(p.position[1], ',');
        add(p.position[2], ',');
        add(p.heading, '\n');
    }
    return rows;
}

std::string track_entry(std::size_t run, const std::string& rows, std::size_t& rowsAt) {
    // The count in the heading is what lets index_track_entries() tell a whole entry from one cut
    // short. For run 7 with 3 rows the heading is "# run 7: 3 points" and a newline, so rowsAt is
    // 18.
    const auto lines = std::count(rows.begin(), rows.end(), '\n');
    std::string entry = "# run " + std::to_string(run) + ": " + std::to_string(lines) + " points\n";
    rowsAt = entry.size();
    return entry + rows;
}

// Places put into the store are offsets in text itself, so text has to start where the file does,
// even when begin is further on. Returns begin when no whole entry follows it.
std::size_t index_track_entries(std::string_view text, std::size_t begin, RowStore& store,
                                std::size_t file) {
    std::size_t whole = begin;
    for (std::size_t at = begin; at < text.size();) {
        std::size_t run = 0;
        std::size_t points = 0;
        const std::size_t end = text.find('\n', at);
        // A heading without its newline gives an empty head, which sscanf() cannot match, so the
        // loop ends there. The copy into a string below gives sscanf() the terminating zero a view
        // lacks.
        const std::string_view head = text.substr(at, end == std::string_view::npos ? 0 : end - at);
        if (std::sscanf(std::string(head).c_str(), "# run %zu: %zu points", &run, &points) != 2 ||
            run >= store.runs()) {
            break;
        }
        std::size_t rowsEnd = end + 1;
        for (std::size_t k = 0; k < points && rowsEnd <= text.size(); ++k) {
            const std::size_t next = text.find('\n', rowsEnd);
            // One past the size marks a row without its newline, to keep it apart from an entry
            // that ends exactly where the text does, which is whole.
            rowsEnd = next == std::string_view::npos ? text.size() + 1 : next + 1;
        }
        if (rowsEnd > text.size() || points == 0) {
            break;  // cut short as it was written
        }
        store.put(run, file, end + 1, rowsEnd - end - 1);
        whole = at = rowsEnd;
    }
    return whole;
}

void index_tracks(std::string_view text, std::uint64_t base, const std::string& where,
                  std::size_t runs, RowStore& store, std::size_t file, std::size_t most) {
    const std::string header = tracks_header();
    if (!text.starts_with(header)) {
        throw RunnerError(where + ", line 1: expected the header " +
                          header.substr(0, header.size() - 1));
    }
    std::size_t line = 1;
    // No valid run equals runs, so the first row always opens a new one and close() does nothing
    // before it, nor for a table of only a header.
    std::size_t current = runs;  // none yet
    std::size_t from = header.size();
    std::size_t points = 0;  // of the current run so far
    double time = 0;         // of its last point
    const auto refuse = [&](const std::string& what) {
        throw RunnerError(where + ", line " + std::to_string(line) + ": " + what);
    };
    const auto close = [&](std::size_t to) {
        if (current < runs) {
            store.put(current, file, base + from, to - from);
        }
    };
    for (std::size_t at = header.size(); at < text.size();) {
        ++line;
        // A last line without its newline gives end == text.size() and is refused below, as it may
        // be cut short.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::size_t run = 0;
        std::size_t rest = 0;
        double values[5] = {};
        if (end == text.size() || !leading_run(text.substr(at, end - at), run, rest) ||
            run >= runs || !row_numbers(text.substr(at, end - at), values)) {
            refuse("expected a row run,time,x,y,z,heading of a run below " + std::to_string(runs));
        }
        if (run != current) {
            // The run before is stored first, so that rows of runs 4, 5, 4 are refused at the
            // second 4. Runs may come in any order, but one that the store held before this call
            // is refused too.
            close(at);
            if (store.has(run)) {
                refuse("run " + std::to_string(run) + " again, apart from its other rows");
            }
            current = run;
            from = at;
            points = 0;
        }
        if (!std::all_of(std::begin(values), std::end(values),
                         [](double v) { return std::isfinite(v); })) {
            refuse("run " + std::to_string(run) + ": a number that is not finite");
        }
        // Equal times are refused as well. The test on points skips a run's first row, where time
        // is still that of the run before.
        if (points > 0 && !(values[0] > time)) {
            refuse("run " + std::to_string(run) + ": time " + number_text(values[0]) + " after " +
                   number_text(time) + "; a track's times go forward");
        }
        if (++points > most) {
            refuse("run " + std::to_string(run) + ": more than the " + std::to_string(most) +
                   " points a run of this sweep keeps");
        }
        time = values[0];
        at = end + 1;
    }
    close(text.size());
}

nlohmann::json page_path(std::string_view rows, pucksim::Frame frame, std::size_t most) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < rows.size();) {
        const std::size_t end = std::min(rows.find('\n', at), rows.size());
        lines.push_back(rows.substr(at, end - at));
        at = end + 1;
    }
    if (lines.empty()) {
        return nullptr;
    }
    const bool enu = frame == pucksim::Frame::enu;
    const auto tenths = [](double metres) { return std::lround(metres * 1e4); };
    nlohmann::json points = nlohmann::json::array();
    // Declared outside the loop because the heading is read from it afterwards: even_steps() ends
    // on the last line, so values then holds the run's end.
    double values[5] = {};
    for (const std::size_t i : even_steps(lines.size(), std::max<std::size_t>(most, 2))) {
        if (!row_numbers(lines[i], values)) {
            throw RunnerError("a kept track's row '" + std::string(lines[i]) +
                              "': expected run,time,x,y,z,heading");
        }
        points.push_back(tenths(enu ? values[1] : values[3]));
        points.push_back(tenths(enu ? values[2] : values[1]));
    }
    // Four decimals, as the starts are given.
    const double heading = std::round(values[4] * 1e4) / 1e4;
    // Rounding -0.00001 gives -0.0, which the comparison turns into a plain 0.0.
    return {{"h", heading == 0.0 ? 0.0 : heading}, {"p", points}};
}

}  // namespace runner
