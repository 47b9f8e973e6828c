// A stable digest of a file's bytes, so that a sweep's plan can tell whether a world it
// names is still the one its runs were made in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runner {

// FNV-1a of 64 bits: the same for the same bytes on every machine.
std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t from = 0xcbf29ce484222325ULL);

// "fnv1a64:" and the digest in 16 hexadecimal digits.
std::string content_digest(std::string_view bytes);

}  // namespace runner
