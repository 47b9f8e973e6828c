#include "track.hpp"

#include <cstdio>
#include <mutex>

namespace pucksim {

namespace {

// A name in the header's quotes, so that one holding a quote or a line end (a robot
// may be named so) keeps the header on its line: \" \\ and \xNN.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The runner hosts worlds of several robots on threads of its own, each opening and closing
// its robots' tracks; a controller has one thread, and its signal handler flushes them
// without this lock, as it may.
std::mutex& registry() {
    static auto* lock = new std::mutex;
    return *lock;
}

void enter(Track* track, std::set<Track*>& active) {
    std::lock_guard hold(registry());
    active.insert(track);
}

}  // namespace

Track::Track(const std::string& path, const WorldDescription& world, const Robot& robot,
             long long seed) {
    file_.open(path, "track file '" + path + "' (PUCKSIM_TRACK)");
    buffer_ = "# pucksim track: world " + quoted(world.fileName) + ", robot " + quoted(robot.name) +
              ", frame " + std::string(frame_name(world.frame)) + ", seed " + std::to_string(seed) +
              "\ntime,x,y,z,heading\n";
    enter(this, active());
}

Track::Track(const std::string& path, std::string_view variable, std::string header) {
    file_.open(path, "file '" + path + "' (" + std::string(variable) + ")");
    buffer_ = std::move(header);
    enter(this, active());
}

void Track::row(std::string_view line) {
    buffer_ += line;
    if (buffer_.size() > (1u << 20)) {
        flush();
    }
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
    std::lock_guard hold(registry());
    active().erase(this);
}

std::set<Track*>& Track::active() {
    static auto* tracks = new std::set<Track*>;
    return *tracks;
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
