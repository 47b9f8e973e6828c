/*
 * Gathers the record in memory and hands it to the side file in blocks. A line begins with call(),
 * takes its arguments and results from the chained part methods and is closed by end(), which
 * writes the buffer out once it holds 65536 bytes or more. Since the writing is put off until a
 * line ends, only flush() and close() can send out an unfinished one.
 */
#include "record.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace pucksim {
namespace {
constexpr std::size_t flushThreshold = 1 << 16;
}

std::string frame_digest(const unsigned char* bytes, std::size_t size) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    }
    char text[32];
    std::snprintf(text, sizeof text, "frame:%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string format_double(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void Recorder::open(const std::string& path) {
    file_.open(path, "record file '" + path + "' (PUCKSIM_RECORD)");
    // The 4096 bytes beyond the threshold are for the line that crosses it: with 65535 bytes
    // waiting, a line of up to 4097 bytes with its line end still fits without moving the buffer.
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
    if (const Device* device = robot.get(tag)) {
        return quoted(device->name);
    }
    // A tag that names no device is written as the number the caller passed.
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
            // A raw line end here would break the rule of one line per call.
            buffer_ += "\\n";
        } else {
            buffer_ += c;
        }
    }
    buffer_ += '"';
    return *this;
}

Recorder& Recorder::word(std::string_view text) {
    space();
    buffer_ += text;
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

Recorder& Recorder::bytes(const void* data, int size) {
    if (data == nullptr) {
        return word("NULL");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    const auto* at = static_cast<const unsigned char*>(data);
    for (int i = 0; i < size; ++i) {
        hex += digits[at[i] >> 4];
        hex += digits[at[i] & 15];
    }
    // Zero bytes give "-", so the line keeps a word in that place and an empty packet differs from
    // NULL.
    return word(hex.empty() ? "-" : hex);
}

void Recorder::end() {
    buffer_ += '\n';
    if (buffer_.size() >= flushThreshold) {
        flush();
    }
}

void Recorder::flush() noexcept {
    file_.write(buffer_);
    buffer_.clear();
}

void Recorder::close() noexcept {
    flush();
    file_.close();
}

void Recorder::discard() noexcept {
    buffer_.clear();
    file_.discard();
}

}  // namespace pucksim
