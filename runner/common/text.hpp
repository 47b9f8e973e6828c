// Numbers and bytes as the runner shows them to its user, the same in every view.
#pragma once

#include <string>
#include <string_view>

#include "pucksim/message_text.hpp"

namespace runner {

// `value` with `decimals` places, as printf's %.*f gives it, but never "-0.000": a value
// that rounds to zero is shown as zero whatever its sign.
std::string fixed(double value, int decimals);

// Bytes a terminal would not show written \xNN: as the platform's messages show them.
using pucksim::printable;

// "SIGINT" for SIGINT, the number for one that names no signal.
std::string signal_name(int signal);

}  // namespace runner
