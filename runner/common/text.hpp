// Numbers and bytes as the runner shows them to its user, the same in every view.
#pragma once

#include <string>
#include <string_view>

namespace runner {

// `value` with `decimals` places, as printf's %.*f gives it, but never "-0.000": a value
// that rounds to zero is shown as zero whatever its sign.
std::string fixed(double value, int decimals);

// `text` with each byte a terminal would not show (control bytes, and those past ASCII)
// written \xNN, so that a message stays on one line and shows what is there.
std::string printable(std::string_view text);

// "SIGINT" for SIGINT, the number for one that names no signal.
std::string signal_name(int signal);

}  // namespace runner
