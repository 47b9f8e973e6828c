/*
 * Writes a run's script through one stdio stream and remembers whether any of it was lost.
 * open_log stores the name that later messages print, the writers pass each print's result to
 * check_written, and finish_log closes the stream. A failure in any of these reaches report_loss,
 * whose flag decides the exit status.
 */
#include "plot_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

const char* logName = "";
bool logLost = false;

void report_loss(const char* what, int error) {
    if (!logLost) {
        std::fprintf(stderr, "%s: log '%s' %s: %s; the run goes on without it\n",
                     program_invocation_short_name, logName, what, std::strerror(error));
    }
    logLost = true;
}

void check_written(std::FILE* log, int printed) {
    if (printed < 0 || std::ferror(log)) {
        report_loss("cannot be written", errno);
    }
}

}  // namespace

std::FILE* open_log(const char* name) {
    // Only the pointer is kept, so the string must outlive every later message.
    logName = name;
    std::FILE* log = std::fopen(name, "w");
    if (log == nullptr) {
        report_loss("cannot be opened", errno);
    }
    return log;
}

void log_printf(std::FILE* log, const char* format, ...) {
    if (log == nullptr) {
        return;
    }
    std::va_list values;
    va_start(values, format);
    const int printed = std::vfprintf(log, format, values);
    va_end(values);
    check_written(log, printed);
}

void write_lines(std::FILE* log, std::span<const char* const> lines) {
    if (log == nullptr) {
        return;
    }
    for (const char* line : lines) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The line itself is the format, so it must not hold a conversion that needs a value.
        check_written(log, std::fprintf(log, line));
#pragma GCC diagnostic pop
    }
}

void write_header(std::FILE* log) {
    log_printf(log, "A = [\n");
}

void write_row3(std::FILE* log, double a, double b, double c) {
    log_printf(log, "%f , %f , %f \n", a, b, c);
}

void write_markers(std::FILE* log, double x1, double y1, double x2, double y2) {
    log_printf(log, "plot(%f,%f,'o');\n", x1, y1);
    log_printf(log, "plot(%f,%f,'o');\n", x2, y2);
}

void finish_log(std::FILE*& log, void (*write_footer)(std::FILE*)) {
    if (log == nullptr) {
        return;
    }
    write_footer(log);
    // fclose flushes what is still buffered, so a full disk may show up only here.
    if (std::fclose(log) != 0) {
        report_loss("cannot be completed", errno);
    }
    log = nullptr;
}

int log_exit_status() {
    return logLost ? 1 : 0;
}
