// Numbers and quotations in the inputs' own terms, alike for every input.
#pragma once

#include "pucksim/message_text.hpp"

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

using pucksim::excerpt;

}  // namespace pucksim
