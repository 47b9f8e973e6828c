// Octave's sprintf, as far as a log's footer uses it to caption a figure with the run's
// parameters: `str = sprintf('A = %5.2f, ...', A, ...); xlabel(str)`.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace runner {

using FormatArgument = std::variant<double, std::string>;

// The format's escapes (\n, \t, \\) and its conversions (%d %i %u %f %e %g %x %o %c %s,
// with flags, width and precision) applied to `arguments` as Octave does: the format
// starts again while arguments remain, the text stops at a conversion that has none, and
// a fraction under an integer conversion is shown as %g shows it. A text under a number's
// conversion stands as it is (Octave would give its character codes).
std::string octave_sprintf(const std::string& format, const std::vector<FormatArgument>& arguments);

}  // namespace runner
