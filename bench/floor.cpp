// The output floor of one controller: the same printf/fprintf calls, with the same
// formats and values, into the same kinds of files, and nothing else.
//
//   floor_NAME RECORDED_DIR
//
// reads the trace.txt and the log that NAME left in RECORDED_DIR, parses them back into
// the calls that made them (formats below, values as doubles and ints), and then, with
// everything in memory, makes those calls again: the trace on standard output, the log
// into a file of the same name in the working directory. A line no value format
// matches is a line printed as its own format (the log's header and footer lines), so
// it is replayed that way, '%' written as "%%". The nanoseconds spent loading are
// reported on standard error as "floor-load-ns N", so the caller can leave them out.
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Formats {
    const char* name;
    const char* log;
    std::vector<const char*> trace;
    std::vector<const char*> logRows;
};

// The formats with values of each controller's trace lines and log rows, as its source
// writes them. One missing here shows as a floor whose output differs from the
// controller's, which pucksim-bench reports. Every %d comes before every %f in each of
// them (see issue()).
const Formats controllers[] = {
    {"vehicle_divisive",
     "Tavrel_Test_5a.m",
     {"inL1 = %f, inR1 = %f, outL1 = %f, outR1 = %f, outIL = %f, outIR = %f, outL2 = %f, "
      "outR2 = %f\n"},
     {"%f , %f , %f , %f , %f, %f, %f , %f , %f , %f , %f , %f , %f\n", "A = %f;\n", "B = %f;\n",
      "C = %f;\n", "D = %f;\n", "E = %f;\n", "F = %f;\n", "offset = %f;\n", "tonic = %f;\n"}},
    {"vehicle_subtractive",
     "Tavrel_Test_5.m",
     {"inL1 = %f, inR1 = %f, outIL = %f, outIR = %f, outL2 = %f, outR2 = %f\n"},
     {"%f , %f , %f , %f , %f, %f, %f , %f , %f , %f , %f\n"}},
    {"vehicle_crossed",
     "Tavrel_Test_2.m",
     {"inL1 = %f, inR1 = %f, outL2 = %f, outR2 = %f\n"},
     {"%f , %f , %f , %f , %f, %f, %f, %f , %f , %f , %f , %f , %f\n"}},
    {"light_survey",
     "Tavrel_Test_2.m",
     {"locnX = %f, LDR_L = %f, LDR_R = %f, inL1 = %f, inR1 = %f\n"},
     {"%f , %f , %f , %f , %f, %f, %f \n"}},
    {"arc_ratio",
     "Robot.m",
     {"\n", "requRatio = %f\n", "nL = %d, nR = %d, fwdL = %f, fwdR = %f\n",
      "countL = %d, countR = %d, actualRatio = %f, error = %f, omegaL = %f, omegaR = %f, "
      "theta = %f, sumDl = %f, sumDr = %f\n"},
     {"%f , %f , %f , %f, %f , %f , %f, %f\n"}},
    {"arc_estimate",
     "Robot.m",
     {"\n", "nL = %d, nR = %d\n", "omegaL = %f, omegaR = %f\n\n",
      "countL = %d, countR = %d thetaRob = %f, dsL = %f, dsR = %f\n",
      "Estimate of: radius = %f, angle = %f\n", "nL_new = %f, nR_new = %f\n"},
     {"%f , %f , %f , %f\n"}},
    {"line_counts",
     "Robot.m",
     {"\n", "Orig omegaL = omegaR = %f\n", "Count = %d, Perc dist = %f, actual dist = %f\n"},
     {"%f , %f , %f \n"}},
    {"line_angle",
     "Robot.m",
     {"\n", "speed = %f, omegaL = %f, omegaR = %f\n", "GPS actual distance moved %f  ",
      "Perceived distance moved = %f ", "Time = %f\n"},
     {"%f , %f , %f \n"}},
};

struct Call {
    const char* format;
    std::size_t firstInt;     // into Calls::ints
    std::size_t firstDouble;  // into Calls::doubles
    int ints;
    int doubles;
};

struct Calls {
    std::vector<Call> calls;
    std::vector<long> ints;
    std::vector<double> doubles;
};

std::deque<std::string> literalFormats;

// Matches `format` against `text` at `at`; on success appends the values and returns the
// end of the match, else std::string::npos.
std::size_t match(const char* format, const std::string& text, std::size_t at, Calls& out) {
    const std::size_t ints = out.ints.size();
    const std::size_t doubles = out.doubles.size();
    for (const char* f = format; *f != '\0'; ++f) {
        if (f[0] == '%' && (f[1] == 'f' || f[1] == 'd')) {
            const char* begin = text.c_str() + at;
            char* end = nullptr;
            if (f[1] == 'f') {
                out.doubles.push_back(std::strtod(begin, &end));
            } else {
                out.ints.push_back(std::strtol(begin, &end, 10));
            }
            if (end == begin || std::isspace(static_cast<unsigned char>(*begin))) {
                out.ints.resize(ints);
                out.doubles.resize(doubles);
                return std::string::npos;
            }
            at += static_cast<std::size_t>(end - begin);
            ++f;
            continue;
        }
        const char expected = f[0] == '%' && f[1] == '%' ? (++f, '%') : f[0];
        if (at >= text.size() || text[at] != expected) {
            out.ints.resize(ints);
            out.doubles.resize(doubles);
            return std::string::npos;
        }
        ++at;
    }
    return at;
}

Calls parse(const std::string& text, const std::vector<const char*>& formats) {
    Calls out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t ints = out.ints.size();
        const std::size_t doubles = out.doubles.size();
        std::size_t end = std::string::npos;
        const char* format = nullptr;
        for (const char* candidate : formats) {
            end = match(candidate, text, at, out);
            if (end != std::string::npos) {
                format = candidate;
                break;
            }
        }
        if (format == nullptr) {
            // A line that is its own format.
            const std::size_t newline = text.find('\n', at);
            end = newline == std::string::npos ? text.size() : newline + 1;
            std::string literal;
            for (std::size_t i = at; i < end; ++i) {
                literal += text[i] == '%' ? "%%" : std::string(1, text[i]);
            }
            format = literalFormats.emplace_back(std::move(literal)).c_str();
        }
        out.calls.push_back({format, ints, doubles, static_cast<int>(out.ints.size() - ints),
                             static_cast<int>(out.doubles.size() - doubles)});
        at = end;
    }
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "floor: cannot read '%s'\n", path.c_str());
        std::exit(2);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

template <std::size_t... I, std::size_t... D>
int print(std::FILE* file, const char* format, const long* ints, const double* doubles,
          std::index_sequence<I...>, std::index_sequence<D...>) {
    return std::fprintf(file, format, static_cast<int>(ints[I])..., doubles[D]...);
}

#pragma GCC diagnostic pop

template <std::size_t Ints, std::size_t Doubles>
int print_n(std::FILE* file, const char* format, const long* ints, const double* doubles) {
    return print(file, format, ints, doubles, std::make_index_sequence<Ints>{},
                 std::make_index_sequence<Doubles>{});
}

using Printer = int (*)(std::FILE*, const char*, const long*, const double*);

template <std::size_t Ints, std::size_t... D>
constexpr std::array<Printer, sizeof...(D)> printers_for(std::index_sequence<D...>) {
    return {&print_n<Ints, D>...};
}

constexpr std::size_t maxDoubles = 14;
constexpr std::array<std::array<Printer, maxDoubles>, 3> printers = {
    printers_for<0>(std::make_index_sequence<maxDoubles>{}),
    printers_for<1>(std::make_index_sequence<maxDoubles>{}),
    printers_for<2>(std::make_index_sequence<maxDoubles>{})};

// One call as the controller makes it: ints and doubles in their order in the format.
void issue(std::FILE* file, const Calls& from, const Call& call, bool isLog) {
    const long* ints = from.ints.data() + call.firstInt;
    const double* doubles = from.doubles.data() + call.firstDouble;
    const int printed =
        printers[static_cast<std::size_t>(call.ints)][static_cast<std::size_t>(call.doubles)](
            file, call.format, ints, doubles);
    // The log is checked after every call, as the controller's log writer does.
    if (isLog && (printed < 0 || std::ferror(file))) {
        std::fprintf(stderr, "floor: the log cannot be written\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto loadStart = std::chrono::steady_clock::now();
    const Formats* formats = nullptr;
    for (const Formats& candidate : controllers) {
        if (std::strcmp(candidate.name, PUCKSIM_FLOOR_CONTROLLER) == 0) {
            formats = &candidate;
        }
    }
    if (argc != 2 || formats == nullptr) {
        std::fprintf(stderr, "usage: floor_%s RECORDED_DIR\n", PUCKSIM_FLOOR_CONTROLLER);
        return 2;
    }
    const std::string dir = argv[1];
    const Calls trace = parse(read_file(dir + "/trace.txt"), formats->trace);
    const Calls log = parse(read_file(dir + "/" + formats->log), formats->logRows);
    for (const Calls* calls : {&trace, &log}) {
        for (const Call& call : calls->calls) {
            if (call.ints > 2 || call.doubles >= static_cast<int>(maxDoubles)) {
                std::fprintf(stderr, "floor: a call with %d ints and %d doubles\n", call.ints,
                             call.doubles);
                return 2;
            }
        }
    }
    const auto loaded = std::chrono::steady_clock::now();
    std::fprintf(
        stderr, "floor-load-ns %lld\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(loaded - loadStart).count()));

    // The controller opens its log first and interleaves a trace line and a log row per
    // step; the two sequences are merged in proportion to keep that rhythm.
    std::FILE* logFile = std::fopen(formats->log, "w");
    if (logFile == nullptr) {
        std::fprintf(stderr, "floor: cannot open '%s'\n", formats->log);
        return 1;
    }
    const std::size_t traceCount = trace.calls.size();
    const std::size_t logCount = log.calls.size();
    std::size_t nextLog = 0;
    for (std::size_t i = 0; i < traceCount; ++i) {
        issue(stdout, trace, trace.calls[i], false);
        const std::size_t due = traceCount == 0 ? logCount : (i + 1) * logCount / traceCount;
        for (; nextLog < due; ++nextLog) {
            issue(logFile, log, log.calls[nextLog], true);
        }
    }
    for (; nextLog < logCount; ++nextLog) {
        issue(logFile, log, log.calls[nextLog], true);
    }
    if (std::fclose(logFile) != 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "floor: cannot finish the output\n");
        return 1;
    }
    // What the controller does not do either: free the values one by one on the way out.
    std::_Exit(0);
}
