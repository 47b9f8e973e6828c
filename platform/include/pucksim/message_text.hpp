// Text as a message shows it, the same in the platform's messages and the runner's.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace pucksim {

// `text` with each byte a terminal would not show (control bytes, and those past ASCII)
// written \xNN, so that a message stays on one line and shows what is there.
inline std::string printable(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            result += escaped;
        } else {
            result += c;
        }
    }
    return result;
}

// `text` in quotes for a message: at most `most` bytes of it, so a huge value does not bury
// the message, each printable.
inline std::string excerpt(std::string_view text, std::size_t most = 40) {
    const std::string shown = "'" + printable(text.substr(0, most));
    if (text.size() > most) {
        return shown + "...' (" + std::to_string(text.size()) + " bytes)";
    }
    return shown + "'";
}

}  // namespace pucksim
