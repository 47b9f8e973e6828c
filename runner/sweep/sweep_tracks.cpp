#include "sweep_tracks.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "output_files.hpp"
#include "track.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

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
        picked.push_back(most == 1 ? count - 1 : k * (count - 1) / (most - 1));
    }
    return picked;
}

}  // namespace

fs::path kept_track(const fs::path& out, std::size_t run) {
    return out / tracksFolder / (std::to_string(run) + ".csv");
}

void keep_track(const Track& track, const fs::path& kept) {
    if (track.points.empty()) {
        return;
    }
    const auto picked = even_steps(track.points.size(), keptTrackPoints);
    std::string thinned = "# pucksim track of a sweep's run: " + std::to_string(picked.size()) +
                          " of its " + std::to_string(track.points.size()) +
                          " points\ntime,x,y,z,heading\n";
    char number[32];
    const auto add = [&](double value, char after) {
        const auto end = std::to_chars(number, number + sizeof number, value).ptr;
        thinned.append(number, end).push_back(after);
    };
    for (const std::size_t i : picked) {
        const TrackPoint& p = track.points[i];
        add(p.time, ',');
        add(p.position[0], ',');
        add(p.position[1], ',');
        add(p.position[2], ',');
        add(p.heading, '\n');
    }
    write_whole({{kept, thinned}});
}

nlohmann::json page_path(const fs::path& kept, pucksim::Frame frame, std::size_t most) {
    std::error_code missing;
    if (!fs::exists(kept, missing)) {
        return nullptr;
    }
    const Track track = read_track(kept);
    if (track.points.empty()) {
        return nullptr;
    }
    const bool enu = frame == pucksim::Frame::enu;
    const auto tenths = [](double metres) { return std::lround(metres * 1e4); };
    nlohmann::json points = nlohmann::json::array();
    for (const std::size_t i : even_steps(track.points.size(), std::max<std::size_t>(most, 2))) {
        const auto& p = track.points[i].position;
        points.push_back(tenths(enu ? p[0] : p[2]));
        points.push_back(tenths(enu ? p[1] : p[0]));
    }
    // Four decimals, as the starts are given.
    const double heading = std::round(track.points.back().heading * 1e4) / 1e4;
    return {{"h", heading == 0.0 ? 0.0 : heading}, {"p", points}};
}

}  // namespace runner
