/*
 * Hashes bytes with 64-bit FNV-1a and writes the result as labelled text; an earlier hash passed
 * as `from` carries on where it ended.
 */
#include "common/content_digest.hpp"

#include <cstdio>

namespace runner {

std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t from) {
    std::uint64_t hash = from;
    for (const char c : bytes) {
        // The cast stops a signed char of 0x80 or more from sign-extending into the upper bits,
        // which would make the hash depend on the platform.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string content_digest(std::string_view bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "fnv1a64:%016llx",
                  static_cast<unsigned long long>(fnv1a64(bytes)));
    return text;
}

}  // namespace runner
