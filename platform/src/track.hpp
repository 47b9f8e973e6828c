// The track file: the robot's true pose per control step, as CSV.
#pragma once

#include <cstdio>
#include <set>
#include <string>

#include "world_file.hpp"

namespace pucksim {

// The track file: buffered, and written out at the end or when the program exits.
class Track {
  public:
    Track(const std::string& path, const WorldDescription& world, const Robot& robot);
    ~Track() { close(); }

    void row(double seconds, const Vec3& position, double heading);
    void close();

  private:
    static std::set<Track*>& active();
    static void flush_all();
    void flush();
    void failed();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string buffer_;
    bool reported_ = false;
};

}  // namespace pucksim
