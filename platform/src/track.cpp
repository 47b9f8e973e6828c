#include "track.hpp"

#include <cstdlib>

#include "input_error.hpp"

namespace pucksim {

Track::Track(const std::string& path, const WorldDescription& world, const Robot& robot) {
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        throw InputError("PUCKSIM_TRACK='" + path + "': cannot be written");
    }
    path_ = path;
    buffer_ = "# pucksim track: world \"" + world.fileName + "\", robot \"" + robot.name +
              "\", frame " + std::string(frame_name(world.frame)) + "\ntime,x,y,z,heading\n";
    active().insert(this);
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
    if (file_ == nullptr) {
        return;
    }
    flush();
    if (std::fclose(file_) != 0) {
        failed();
    }
    file_ = nullptr;
    active().erase(this);
}

std::set<Track*>& Track::active() {
    static auto* tracks = new std::set<Track*>;
    return *tracks;
}

void Track::flush_all() {
    for (Track* track : active()) {
        track->flush();
        std::fflush(track->file_);
    }
}

void Track::flush() {
    if (file_ != nullptr && !buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
        failed();
    }
    buffer_.clear();
}

void Track::failed() {
    if (!reported_) {
        reported_ = true;
        std::fprintf(stderr, "pucksim: track file '%s': cannot be written\n", path_.c_str());
    }
}

}  // namespace pucksim
