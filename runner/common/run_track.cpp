#include "common/run_track.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "common/runner_error.hpp"
#include "pucksim/portable.hpp"

namespace runner {
namespace {

constexpr std::string_view worldMark = "# pucksim track: world \"";

// The quoted name that starts at `at`, as the platform writes it: \" \\ and \xNN; `at`
// is left past its closing quote.
std::string unquoted(std::string_view line, std::size_t& at) {
    std::string text;
    std::size_t i = at;
    for (; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'x' && i + 3 < line.size()) {
            unsigned value = 0;
            std::from_chars(line.data() + i + 2, line.data() + i + 4, value, 16);
            text += static_cast<char>(value);
            i += 3;
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            text += line[++i];
        } else {
            text += line[i];
        }
    }
    at = i + 1;
    return text;
}

// `# pucksim track: world "W", robot "R", frame F, seed S` (a track of before has no seed)
void read_names(std::string_view line, Track& track) {
    constexpr std::string_view robotMark = ", robot \"";
    constexpr std::string_view seedMark = ", seed ";
    std::size_t at = worldMark.size();
    track.world = unquoted(line, at);
    if (line.substr(std::min(at, line.size())).starts_with(robotMark)) {
        at += robotMark.size();
        track.robot = unquoted(line, at);
    }
    const std::size_t seedAt = line.rfind(seedMark);
    if (seedAt != std::string_view::npos && seedAt >= std::min(at, line.size())) {
        long long seed = 0;
        const char* first = line.data() + seedAt + seedMark.size();
        const char* last = line.data() + line.size();
        if (const auto [end, error] = std::from_chars(first, last, seed);
            error == std::errc() && end == last) {
            track.seed = seed;
        }
    }
}

// Five numbers apart by commas, read with from_chars: a sweep reads a track per run, and
// scanf's parsing was a tenth of the sweep's own time.
bool read_point(std::string_view line, TrackPoint& point) {
    double* fields[5] = {&point.time, &point.position[0], &point.position[1], &point.position[2],
                         &point.heading};
    const char* p = line.data();
    const char* const last = line.data() + line.size();
    for (int i = 0; i < 5; ++i) {
        const auto [next, error] = pucksim::portable::from_chars(p, last, *fields[i]);
        if (error != std::errc() || (i < 4 ? next == last || *next != ',' : next != last)) {
            return false;
        }
        p = next + 1;
    }
    return true;
}

// The file's bytes in one read of its size, where a stream's copy byte by byte cost a
// sweep as much as parsing them.
std::optional<std::string> file_text(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size > 0) {
        text.reserve(static_cast<std::size_t>(status.st_size) + 1);
    }
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace

Track read_track(const std::filesystem::path& path) {
    const std::optional<std::string> text = file_text(path);
    if (!text) {
        throw RunnerError("the run left no track '" + path.string() + "'");
    }
    Track track;
    track.points.reserve(text->size() / 48);
    bool header = false;
    int number = 0;
    const auto where = [&] {
        return "track '" + path.string() + "', line " + std::to_string(number);
    };
    for (std::size_t begin = 0; begin < text->size();) {
        const std::size_t end = std::min(text->find('\n', begin), text->size());
        const std::string_view line(text->data() + begin, end - begin);
        begin = end + 1;
        ++number;
        if (line.starts_with(worldMark)) {
            read_names(line, track);
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (!header) {
            if (line != "time,x,y,z,heading") {
                throw RunnerError(where() + ": expected the header time,x,y,z,heading");
            }
            header = true;
            continue;
        }
        TrackPoint point{};
        if (!read_point(line, point)) {
            throw RunnerError(where() + ": expected five numbers");
        }
        track.points.push_back(point);
    }
    return track;
}

}  // namespace runner
