// The one channel for what a run has to say while it goes on: each kind of warning is
// said once, on standard error, however often it happens.
#pragma once

#include <string>
#include <string_view>

namespace pucksim {

// Says "pucksim: MESSAGE" unless a warning of this kind was said already. The kind is
// any key that tells repeats apart: the message itself, or "step duration 20".
void warn_once(std::string_view kind, const std::string& message);

}  // namespace pucksim
