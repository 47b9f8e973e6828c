// Any text as a sweep's tracks.csv, as a merge reads a shard's, and as its sweep.tracks,
// as a resume reads it: what the reader keeps of a run is that run's rows, together, in
// time order, finite, no more than it may hold, and its page path is drawn of finite
// points, no more than asked. A text refused is a RunnerError naming the file and line;
// anything else, a crash, a hang or memory without bound is a finding.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/runner_error.hpp"
#include "sweep/row_store.hpp"
#include "sweep/sweep_tracks.hpp"

namespace {

void require(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

// The file the store reads rows back from, made once and removed at the end.
const std::string& path_of_scratch() {
    static const std::string path = [] {
        std::string name = "/tmp/pucksim-tracks-fuzz-XXXXXX";
        const int fd = mkstemp(name.data());
        require(fd >= 0);
        close(fd);
        return name;
    }();
    static const int removed = std::atexit([] { unlink(path_of_scratch().c_str()); });
    (void)removed;
    return path;
}

// The input written over that file.
const std::string& scratch_file(std::string_view text) {
    const std::string& path = path_of_scratch();
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    require(fd >= 0);
    require(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
    close(fd);
    return path;
}

double number(std::string_view field) {
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    require(error == std::errc() && end == field.data() + field.size());
    return value;
}

// A run's rows as tracks.csv holds them: run,time,x,y,z,heading.
void require_rows_of(std::size_t run, std::string_view rows, std::size_t most) {
    std::size_t count = 0;
    double last = -INFINITY;
    for (std::size_t at = 0; at < rows.size();) {
        const std::size_t end = rows.find('\n', at);
        require(end != std::string_view::npos);
        std::string_view line = rows.substr(at, end - at);
        at = end + 1;
        std::size_t field = 0;
        for (std::size_t from = 0; field < 6; ++field) {
            const std::size_t comma = std::min(line.find(',', from), line.size());
            const std::string_view text = line.substr(from, comma - from);
            if (field == 0) {
                require(text == std::to_string(run));
            } else {
                const double value = number(text);
                require(std::isfinite(value));
                if (field == 1) {
                    require(value > last);
                    last = value;
                }
            }
            from = comma + 1;
            if (comma == line.size()) {
                require(field == 5);
            }
        }
        ++count;
    }
    require(count >= 1 && count <= most);
}

void require_page_path(std::string_view rows) {
    for (const pucksim::Frame frame :
         {pucksim::Frame::enu, pucksim::Frame::nue, pucksim::Frame::eun}) {
        const nlohmann::json path = runner::page_path(rows, frame, 7);
        if (path.is_null()) {
            continue;
        }
        const auto& points = path.at("p");
        require(points.size() <= 2 * 7 + 2 && points.size() % 2 == 0);
        for (const auto& value : points) {
            require(value.is_number() && std::isfinite(value.get<double>()));
        }
        require(path.at("h").is_number() && std::isfinite(path.at("h").get<double>()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t runs = 1 + data[0] % 8;
    const std::size_t most = 1 + data[1] % 16;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string& path = scratch_file(text);

    // As a merge reads a shard's tracks.csv.
    try {
        runner::RowStore store(runs);
        runner::index_tracks(text, 0, "'tracks.csv'", runs, store, store.add_file(path), most);
        for (std::size_t run = 0; run < runs; ++run) {
            if (store.has(run)) {
                const std::string rows = store.row(run);
                require_rows_of(run, rows, most);
                require_page_path(rows);
            }
        }
    } catch (const runner::RunnerError&) {
    }

    // As a resume reads sweep.tracks: whole entries only, each in the text.
    runner::RowStore store(runs);
    const std::size_t whole = runner::index_track_entries(text, 0, store, store.add_file(path));
    require(whole <= text.size());
    for (std::size_t run = 0; run < runs; ++run) {
        if (store.has(run)) {
            // Rows the resume has not yet checked against their run's digest: a row of
            // another shape is refused, as the merge's reader would.
            try {
                require_page_path(store.row(run));
            } catch (const runner::RunnerError&) {
            }
        }
    }
    return 0;
}
