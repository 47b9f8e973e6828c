/*
 * Reads a run's track file into a Track: the world's name from a marked comment line, and one
 * point per data row below the header. A file that cannot be opened, a wrong header or a row with
 * fewer than five numbers throws RunnerError. A file that ends before any row gives a Track
 * without points.
 */
#include "track.hpp"

#include <cstdio>
#include <fstream>
#include <string>

#include "child_process.hpp"

namespace runner {
namespace {

// The quoted name that starts at `at`, as the platform writes it: \" \\ and \xNN.
std::string unquoted(const std::string& line, std::size_t at) {
    std::string text;
    for (std::size_t i = at; i < line.size() && line[i] != '"'; ++i) {
        // \x41 becomes A: two hex digits are read from i + 2, then i moves by 3 and the loop's own
        // step passes the last digit. This test must precede the general one, which would keep the
        // x as text.
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'x' && i + 3 < line.size()) {
            text += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            text += line[++i];
        } else {
            text += line[i];
        }
    }
    return text;
}

}  // namespace

Track read_track(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) {
        throw RunnerError("no track '" + path.string() + "' was written");
    }
    Track track;
    std::string line;
    int number = 0;
    bool header = false;
    const std::string worldMark = "# pucksim track: world \"";
    while (std::getline(file, line)) {
        ++number;
        // The mark itself begins with #, so the line is then skipped like other comments.
        if (line.starts_with(worldMark)) {
            track.world = unquoted(line, worldMark.size());
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (!header) {
            if (line != "time,x,y,z,heading") {
                throw RunnerError("track '" + path.string() + "', line " + std::to_string(number) +
                                  ": expected the header time,x,y,z,heading");
            }
            header = true;
            continue;
        }
        TrackPoint point{};
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf", &point.time, &point.position[0],
                        &point.position[1], &point.position[2], &point.heading) != 5) {
            throw RunnerError("track '" + path.string() + "', line " + std::to_string(number) +
                              ": expected five numbers");
        }
        track.points.push_back(point);
    }
    return track;
}

}  // namespace runner
