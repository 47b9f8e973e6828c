// The record file: one line per API call, in call order.
//
//   wb_robot_get_device "ls0" -> "ls0"
//   wb_motor_set_velocity "left wheel motor" 1.2560000000000002
//   wb_gps_get_values "gps" -> 0 0 0
//
// Lines are buffered and written with write(2): on a full buffer, at cleanup, at exit
// and on a fatal signal, so a record survives however the program ends.
#pragma once

#include <string>
#include <string_view>

#include "devices.hpp"

namespace pucksim {

class Recorder {
  public:
    // Throws InputError when the file cannot be created.
    void open(const std::string& path);
    bool active() const { return fd_ >= 0; }

    // A line is built from parts, then ended; parts are separated by one space.
    Recorder& call(std::string_view function);
    Recorder& tag(const DeviceRegistry& robot, DeviceRegistry::Tag tag);
    Recorder& quoted(std::string_view text);
    Recorder& number(double value);
    Recorder& integer(long long value);
    Recorder& result();  // the " ->" before a result
    Recorder& numbers(const double* values, int count);
    void end();

    // Writes out what is buffered; safe to call from a signal handler.
    void flush() noexcept;
    void close() noexcept;

  private:
    void space();

    int fd_ = -1;
    std::string path_;
    std::string buffer_;
    bool failed_ = false;
};

// %.17g, with "nan" for any NaN (the C library may print "-nan").
std::string format_double(double value);

}  // namespace pucksim
