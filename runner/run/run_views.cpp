#include "run/run_views.hpp"

#include <future>

#include "common/output_files.hpp"
#include "common/text.hpp"
#include "draw/arena.hpp"
#include "draw/render.hpp"
#include "draw/scene.hpp"
#include "page/page.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

const char* const unfinished =
    "its data matrix is not closed: the run ended before the controller finished its log";

std::string label_of(const Summary& s, const Views& v) {
    return s.controller.empty() ? v.logName : s.controller;
}

// arena.m, when there is a track to draw; its name for the pictures, or empty.
std::string write_arena_script(Summary& s, const Views& v, const Scene& scene,
                               pucksim::Frame frame) {
    if (v.files.track.points.empty()) {
        return "";
    }
    const std::string title = s.controller + " in " + s.world.filename().string() +
                              ": true path over " + fixed(s.simulated, 2) +
                              " s (start green, end red)";
    write_whole({{work_directory(s) / "arena.m",
                  arena_script(scene, v.files.track, frame, title, "arena.png")}});
    s.files.push_back(s.directory / "arena.m");
    return "arena.m";
}

void draw_pictures(Summary& s, const Views& v, const Scene& scene, pucksim::Frame frame,
                   const Status& status) {
    const LogScript& log = v.files.log;
    // Drawn in the work directory: the log there when the run made it, else beside it.
    const fs::path& work = work_directory(s);
    const std::string logPath = !log.finished                  ? ""
                                : fs::exists(work / v.logName) ? v.logName
                                                               : (s.directory / v.logName).string();
    const RenderJob job{work, logPath, write_arena_script(s, v, scene, frame)};
    const auto rendered = render(job, [&](const std::string& picture) {
        status.show(label_of(s, v), "drawing " + picture);
    });
    s.figures = static_cast<int>(rendered.figures.size());
    for (const auto& figure : rendered.figures) {
        s.files.push_back(s.directory / figure.filename());
    }
    if (rendered.arena) {
        s.files.push_back(s.directory / "arena.png");
    }
    // A controller of one's own has no log to draw, and nothing is missing for it.
    const std::string why = v.logName.empty() ? "" : !log.finished ? unfinished : rendered.logError;
    if (!why.empty()) {
        s.problems.push_back("the log '" + v.logName + "' draws no figure: " + why);
    }
}

}  // namespace

void make_views(Summary& s, const Views& v, const Status& status) {
    const Scene scene = v.world != nullptr ? scene_of(*v.world, v.robot) : Scene{};
    const auto frame = v.world != nullptr ? v.world->frame : pucksim::Frame::enu;
    // Without a track, the page charts the log and says why it has no arena. It is written
    // while Octave draws, from a summary of its own.
    const bool paged = !v.files.track.points.empty() || !v.files.log.rows.empty();
    const Summary shown = s;
    std::future<void> page;
    if (paged) {
        status.show(label_of(s, v), "writing index.html");
        // A thread of its own only beside Octave: with nothing to draw (and in the lab's
        // build, which has no threads) it is written here, at page.get().
        page = std::async(v.pictures ? std::launch::async : std::launch::deferred, [&] {
            write_page(work_directory(shown) / "index.html",
                       PageInput{shown, v.logName, v.files, scene, frame, v.comparison});
        });
    }
    if (v.pictures) {
        draw_pictures(s, v, scene, frame, status);
    }
    if (paged) {
        page.get();
        s.files.push_back(s.directory / "index.html");
    }
}

}  // namespace runner
