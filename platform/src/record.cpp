/*
 * Builds record lines in memory through chained calls and writes them to the file in large pieces.
 * open() has to succeed first, since flush() returns without writing while there is no descriptor.
 * A line starts with call(), gains its values through methods that first add a separating space,
 * and is finished by end(), which flushes once 65536 bytes are waiting. close() writes the rest.
 */
#include "record.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "input_error.hpp"

namespace pucksim {
namespace {
constexpr std::size_t flushThreshold = 1 << 16;
}

std::string format_double(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    // Seventeen significant digits let a double be read back exactly. The longest result, such as
    // -1.2345678901234567e-308, has 24 characters, so it fits with its terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void Recorder::open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw InputError("record file '" + path +
                         "' (PUCKSIM_RECORD): cannot be written: " + std::strerror(errno));
    }
    path_ = path;
    // The extra 4096 bytes let a line that starts just below the threshold end without the buffer
    // growing.
    buffer_.reserve(flushThreshold + 4096);
}

void Recorder::space() {
    if (!buffer_.empty() && buffer_.back() != '\n') {
        buffer_ += ' ';
    }
}

Recorder& Recorder::call(std::string_view function) {
    buffer_ += function;
    return *this;
}

Recorder& Recorder::tag(const DeviceRegistry& robot, DeviceRegistry::Tag tag) {
    // A tag the registry does not know is written as its number instead of a quoted name.
    if (const Device* device = robot.get(tag)) {
        return quoted(device->name);
    }
    return integer(tag);
}

Recorder& Recorder::quoted(std::string_view text) {
    space();
    buffer_ += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            buffer_ += '\\';
            buffer_ += c;
        } else if (c == '\n') {
            buffer_ += "\\n";
        } else {
            buffer_ += c;
        }
    }
    buffer_ += '"';
    return *this;
}

Recorder& Recorder::number(double value) {
    space();
    buffer_ += format_double(value);
    return *this;
}

Recorder& Recorder::integer(long long value) {
    space();
    buffer_ += std::to_string(value);
    return *this;
}

Recorder& Recorder::result() {
    buffer_ += " ->";
    return *this;
}

Recorder& Recorder::numbers(const double* values, int count) {
    for (int i = 0; i < count; ++i) {
        number(values[i]);
    }
    return *this;
}

void Recorder::end() {
    buffer_ += '\n';
    if (buffer_.size() >= flushThreshold) {
        flush();
    }
}

void Recorder::flush() noexcept {
    if (fd_ < 0) {
        return;
    }
    const char* data = buffer_.data();
    std::size_t left = buffer_.size();
    // write() may take only part of the data, so the loop advances by what was taken and retries
    // after a signal. Any other error sets failed_ for good: later flushes then skip this loop and
    // just empty the buffer, which keeps it from growing.
    while (left > 0 && !failed_) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            failed_ = true;
            static constexpr char message[] = "pucksim: the record file cannot be written\n";
            [[maybe_unused]] auto ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    buffer_.clear();
}

void Recorder::close() noexcept {
    flush();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace pucksim
