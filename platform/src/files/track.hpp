// The track file: the robot's true pose per control step, as CSV.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "pucksim/world.hpp"
#include "side_file.hpp"

namespace pucksim {

// Buffered, and written out when the buffer fills, when flush_tracks() is called (at
// least once a second of wall-clock time, on a fatal signal and at exit, by the
// Controller library), and at the end.
class Track {
  public:
    // Throws InputError when the file cannot be written; what it holds is kept until
    // the first row is written out.
    // Its header names the world, the robot, the frame and the seed of the sensors' noise
    // (a seed of -1 as the one drawn), so that the run can be told and made again.
    Track(const std::string& path, const WorldDescription& world, const Robot& robot,
          long long seed);
    // A track of other columns: the file named by `variable`, its header line given.
    Track(const std::string& path, std::string_view variable, std::string header);
    // It owns its file, and flush_tracks() finds it by its address.
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;
    ~Track() { close(); }

    void row(double seconds, const Vec3& position, double heading);
    // A row already written out, with its line end.
    void row(std::string_view line);
    void close();

  private:
    friend void flush_tracks() noexcept;
    friend void discard_tracks() noexcept;

    static std::set<Track*>& active();
    void flush() noexcept;

    SideFile file_;
    std::string buffer_;
};

// Writes out what every open track holds; from a signal handler too, as long as no
// track is being opened, closed or grown at that moment.
void flush_tracks() noexcept;
// Closes every open track unwritten, its file as it was before the run.
void discard_tracks() noexcept;

}  // namespace pucksim
