// The record file: one line per API call, in call order.
//
//   wb_robot_get_device "ls0" -> "ls0"
//   wb_motor_set_velocity "left wheel motor" 1.2560000000000002
//   wb_gps_get_values "gps" -> 0 0 0
//
// Lines are buffered and written with write(2): on a full buffer, at least once a
// second of wall-clock time, at cleanup, at exit and on a fatal signal, so a record
// survives however the program ends (all but the last second of it on SIGKILL).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "devices.hpp"
#include "side_file.hpp"

namespace pucksim {

class Recorder {
  public:
    Recorder() = default;
    // One record per file: a copy would write the same lines twice.
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Throws InputError when the file cannot be written; what it holds is kept until
    // the first line is written out.
    void open(const std::string& path);
    bool active() const { return file_.is_open(); }

    // A line is built from parts, then ended; parts are separated by one space.
    Recorder& call(std::string_view function);
    Recorder& tag(const DeviceRegistry& robot, DeviceRegistry::Tag tag);
    Recorder& quoted(std::string_view text);
    Recorder& word(std::string_view text);  // as it is, unquoted: NULL
    Recorder& number(double value);
    Recorder& integer(long long value);
    Recorder& result();  // the " ->" before a result
    Recorder& numbers(const double* values, int count);
    // A packet's bytes as one word of hexadecimal digits; NULL for none.
    Recorder& bytes(const void* data, int size);
    void end();

    // Writes out what is buffered. Safe in a signal handler only while the buffer is
    // within what open() reserved: a line that outgrows it moves the buffer, and a
    // signal during the move would find it half copied.
    void flush() noexcept;
    void close() noexcept;
    // Ends the record unwritten, the file as it was before the run.
    void discard() noexcept;

  private:
    void space();

    SideFile file_;
    std::string buffer_;
};

// A camera frame as the record writes it: "frame:" and the 64-bit FNV-1a hash of its
// bytes in 16 hexadecimal digits, so two runs that saw the same pixels agree.
std::string frame_digest(const unsigned char* bytes, std::size_t size);

// %.17g, with "nan" for any NaN (the C library may print "-nan").
std::string format_double(double value);

}  // namespace pucksim
