/*
 * Gathers pose rows as CSV text and writes them out when more than 1 MiB is waiting, on close() or
 * at exit. Open tracks are listed in one shared set, through which flush_tracks() and
 * discard_tracks() reach them.
 */
#include "track.hpp"

#include <cstdio>
#include <cstdlib>

namespace pucksim {

Track::Track(const std::string& path, const WorldDescription& world, const Robot& robot) {
    file_.open(path, "track file '" + path + "' (PUCKSIM_TRACK)");
    buffer_ = "# pucksim track: world \"" + world.fileName + "\", robot \"" + robot.name +
              "\", frame " + std::string(frame_name(world.frame)) + "\ntime,x,y,z,heading\n";
    active().insert(this);
    // A static initialiser runs once, so the exit handler is registered once however many tracks
    // are made.
    static const bool registered = (std::atexit(flush_all), true);
    (void)registered;
}

void Track::row(double seconds, const Vec3& position, double heading) {
    char line[160];
    std::snprintf(line, sizeof line, "%.9g,%.9g,%.9g,%.9g,%.9g\n", seconds, position[0],
                  position[1], position[2], heading);
    buffer_ += line;
    if (buffer_.size() > (1u << 20)) {
        flush();
    }
}

void Track::close() {
    if (!file_.is_open()) {
        return;
    }
    flush();
    file_.close();
    // Once off the list, the track is no longer reached by the exit handler, which could otherwise
    // use a destroyed object.
    active().erase(this);
}

std::set<Track*>& Track::active() {
    // Never freed, so the set still exists when the exit handler runs.
    static auto* tracks = new std::set<Track*>;
    return *tracks;
}

void Track::flush_all() {
    flush_tracks();
}

void Track::flush() noexcept {
    file_.write(buffer_);
    buffer_.clear();
}

void flush_tracks() noexcept {
    for (Track* track : Track::active()) {
        track->flush();
    }
}

void discard_tracks() noexcept {
    for (Track* track : Track::active()) {
        track->buffer_.clear();
        track->file_.discard();
    }
    Track::active().clear();
}

}  // namespace pucksim
