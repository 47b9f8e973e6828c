// Numbers and quotations in the inputs' own terms, alike for every input.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pucksim/portable.hpp"

namespace pucksim {

// A UTF-8 byte-order mark: editors write one before the text, and show none.
inline constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";

struct ParsedNumber {
    enum Status { ok, not_a_number, out_of_range } status;
    double value;
};

// A C-locale decimal (with an optional '+'), nan, inf or -inf, filling all of `text`.
// A value beyond the largest double is out of range; one below the smallest reads as
// 0, as the C library reads it.
inline ParsedNumber parse_number(std::string_view text) {
    std::string_view digits = text;
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') {
        digits.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] =
        portable::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || end != digits.data() + digits.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
        return {ParsedNumber::not_a_number, 0.0};
    }
    if (error == std::errc::result_out_of_range) {
        value = std::strtod(std::string(digits).c_str(), nullptr);
        if (std::isinf(value)) {
            return {ParsedNumber::out_of_range, value};
        }
    }
    return {ParsedNumber::ok, value};
}

// `text` in quotes for a message: at most `most` bytes of it, so a huge value does not
// bury the message, and bytes a terminal would not show (a byte-order mark, a control
// character) written as \xNN, so the message shows what is there.
inline std::string excerpt(std::string_view text, std::size_t most = 40) {
    std::string quoted = "'";
    for (std::size_t i = 0; i < text.size() && i < most; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(byte);
        }
    }
    quoted += '\'';
    if (text.size() > most) {
        quoted.insert(quoted.size() - 1, "...");
        quoted += " (" + std::to_string(text.size()) + " bytes)";
    }
    return quoted;
}

}  // namespace pucksim
