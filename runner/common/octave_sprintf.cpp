/*
 * A format is walked character by character into one growing text, with escapes and conversions
 * replaced on the way. octave_sprintf() owns the walk and the position in the arguments, which
 * carries over from one pass of the format to the next. Each conversion it finds goes with one
 * argument to converted(), which picks a C format that fits the argument's real type and lets
 * snprintf do the work.
 */
#include "common/octave_sprintf.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "pucksim/portable.hpp"

namespace runner {
namespace {

char escaped(char c) {
    switch (c) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'r':
            return '\r';
        case 'a':
            return '\a';
        default:
            return c;  // \\ and \' stand for themselves
    }
}

std::string shortest(double value) {
    char text[32];
    const auto end = pucksim::portable::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// One conversion, `modifiers` being its flags, width and precision ("5.2"), of one argument.
std::string converted(const std::string& modifiers, char conversion,
                      const FormatArgument& argument) {
    char out[512];
    if (const auto* text = std::get_if<std::string>(&argument)) {
        std::snprintf(out, sizeof out, ("%" + modifiers + "s").c_str(), text->c_str());
        return out;
    }
    const double value = std::get<double>(argument);
    // Infinity equals its own trunc(), so isfinite() is needed to keep it from the integer casts
    // below.
    const bool whole = std::isfinite(value) && value == std::trunc(value);
    if (conversion == 's') {
        // A whole number becomes the character with that code: 65 gives "A", while 2.5 gives
        // "2.5".
        return whole ? std::string(1, static_cast<char>(value)) : shortest(value);
    }
    std::string format = "%" + modifiers;
    if (std::string("diuxoc").find(conversion) != std::string::npos) {
        if (!whole) {
            conversion = 'g';  // as Octave shows a fraction under an integer conversion
        } else if (conversion == 'c') {
            return std::string(1, static_cast<char>(value));
        } else {
            // The value is passed as a long long, so the format needs "ll": modifiers "4" with 'd'
            // make "%4lld". %u goes the same way, which keeps the sign of a negative number.
            format +=
                std::string("ll") + (conversion == 'i' || conversion == 'u' ? 'd' : conversion);
            std::snprintf(out, sizeof out, format.c_str(), static_cast<long long>(value));
            return out;
        }
    }
    format += conversion;
    std::snprintf(out, sizeof out, format.c_str(), value);
    return out;
}

bool is_conversion(char c) {
    return std::string("diuxocfFeEgGs").find(c) != std::string::npos;
}

}  // namespace

std::string octave_sprintf(const std::string& format,
                           const std::vector<FormatArgument>& arguments) {
    std::string text;
    std::size_t next = 0;
    // The body runs once even without arguments, so plain text still comes out. "%d," with 1, 2
    // and 3 takes three passes and gives "1,2,3,".
    do {
        bool converts = false;
        for (std::size_t i = 0; i < format.size(); ++i) {
            const char c = format[i];
            if (c == '\\' && i + 1 < format.size()) {
                text += escaped(format[++i]);
            } else if (c == '%' && i + 1 < format.size() && format[i + 1] == '%') {
                text += '%';
                ++i;
            } else if (c == '%') {
                std::size_t end = i + 1;
                while (end < format.size() &&
                       std::string("-+ #0123456789.").find(format[end]) != std::string::npos) {
                    ++end;
                }
                // A '%' that begins no known conversion is kept as text, and what follows it is
                // read again as ordinary characters.
                if (end == format.size() || !is_conversion(format[end])) {
                    text += c;
                    continue;
                }
                converts = true;
                // With "%d-%d " and 1, 2, 3 the second pass stops here, giving "1-2 3-".
                if (next == arguments.size()) {
                    return text;
                }
                text +=
                    converted(format.substr(i + 1, end - i - 1), format[end], arguments[next++]);
                i = end;
            } else {
                text += c;
            }
        }
        // Such a pass uses up no argument, so repeating it would never end.
        if (!converts) {
            break;
        }
    } while (next < arguments.size());
    return text;
}

}  // namespace runner
