// What the two C libraries the platform is built with (glibc natively, the web build's
// own) do not both have, or do not give alike: a floating-point from_chars and to_chars,
// a hypot to the bit, bit_cast, and glibc's names of signals and errors. Each has one
// meaning here whichever library lies under it.
#pragma once

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#if !defined(__cpp_lib_to_chars)
#include <fast_float/fast_float.h>
#endif

namespace pucksim::portable {

#if !defined(__cpp_lib_to_chars)
// By strtod, as glibc's from_chars reads: out of range (overflow, underflow) said so.
inline std::from_chars_result from_chars_by_strtod(const char* first, const char* last,
                                                   double& value) {
    // strtod reads more than from_chars: leading space, a '+', hex digits; none of it here.
    const char* body = first != last && *first == '-' ? first + 1 : first;
    if (body == last || *body == '+' || *body == ' ' || (*body >= '\t' && *body <= '\r')) {
        return {first, std::errc::invalid_argument};
    }
    const bool hex = last - body > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X');
    const std::string text(first, hex ? body + 1 : last);
    char* end = nullptr;
    errno = 0;
    const double read = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) {
        return {first, std::errc::invalid_argument};
    }
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE) {
        return {stop, std::errc::result_out_of_range};
    }
    value = read;
    return {stop, std::errc()};
}
#endif

// std::from_chars for a double in the general format.
inline std::from_chars_result from_chars(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars)
    return std::from_chars(first, last, value);
#else
    // The web build's strtod works in a software long double, ten times slower than
    // fast_float, which rounds alike (correctly) but says nothing of a number out of range:
    // strtod has the last word on an infinity, a tiny result and a zero of nonzero digits.
    double read = 0;
    const auto fast = fast_float::from_chars(first, last, read);
    if (fast.ec != std::errc()) {
        return {fast.ptr, fast.ec};
    }
    const auto any = [&](const char* end, auto is) { return std::any_of(first, end, is); };
    const bool literal = any(fast.ptr, [](char c) { return std::strchr("iInN", c) != nullptr; });
    const char* exponent =
        std::find_if(first, fast.ptr, [](char c) { return c == 'e' || c == 'E'; });
    const bool doubtful = std::isinf(read) ||
                          (read != 0 && std::fabs(read) < std::numeric_limits<double>::min()) ||
                          (read == 0 && any(exponent, [](char c) { return c >= '1' && c <= '9'; }));
    if (!literal && doubtful) {
        return from_chars_by_strtod(first, last, value);
    }
    value = read;
    return {fast.ptr, fast.ec};
#endif
}

// std::to_chars for a double, shortest form: the fewest significant digits that read
// back as `value`, in fixed or scientific notation, whichever is shorter (fixed on a tie).
inline std::to_chars_result to_chars(char* first, char* last, double value) {
#if defined(__cpp_lib_to_chars)
    return std::to_chars(first, last, value);
#else
    char digits[40];
    int precision = 0;
    for (; precision < 17; ++precision) {
        std::snprintf(digits, sizeof digits, "%.*e", precision, value);
        if (std::strtod(digits, nullptr) == value) {
            break;
        }
    }
    std::string text = digits;
    if (std::isfinite(value)) {
        const std::size_t e = text.find('e');
        const int exponent = std::atoi(text.c_str() + e + 1);
        std::snprintf(digits, sizeof digits, "%.*f", std::max(precision - exponent, 0), value);
        if (std::strlen(digits) <= text.size()) {
            text = digits;
        }
    }
    if (last - first < static_cast<std::ptrdiff_t>(text.size())) {
        return {last, std::errc::value_too_large};
    }
    return {std::copy(text.begin(), text.end(), first), std::errc()};
#endif
}

// The length of (x, y), the same to the bit in both builds: std::hypot is not correctly
// rounded, and glibc's and the web build's differ in the last bit. Here the sum of the
// squares is rounded once (fma, correctly rounded in both), then its root; scaling by a
// power of two keeps the squares in range and changes no bit of the result.
inline double hypot(double x, double y) {
    x = std::fabs(x);
    y = std::fabs(y);
    if (std::isinf(x) || std::isinf(y)) {
        return HUGE_VAL;
    }
    const double big = std::max(x, y);
    if (!(big > 0.0)) {
        return big + std::min(x, y);  // 0, or NaN
    }
    int exponent = 0;
    std::frexp(big, &exponent);
    const double a = std::ldexp(x, -exponent);
    const double b = std::ldexp(y, -exponent);
    return std::ldexp(std::sqrt(std::fma(a, a, b * b)), exponent);
}

template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

// "INT" for SIGINT, as glibc's sigabbrev_np; null for a number that names no signal.
inline const char* signal_abbreviation(int signal) {
#if defined(__GLIBC__)
    return sigabbrev_np(signal);
#else
    switch (signal) {
        case 1:
            return "HUP";
        case 2:
            return "INT";
        case 3:
            return "QUIT";
        case 6:
            return "ABRT";
        case 9:
            return "KILL";
        case 11:
            return "SEGV";
        case 13:
            return "PIPE";
        case 15:
            return "TERM";
        default:
            return nullptr;
    }
#endif
}

// "No such file or directory" for ENOENT, as glibc's strerrordesc_np.
inline const char* error_description(int error) {
#if defined(__GLIBC__)
    return strerrordesc_np(error);
#else
    return std::strerror(error);
#endif
}

}  // namespace pucksim::portable
