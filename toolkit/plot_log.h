// The plot-script log: an Octave/MATLAB script holding the run's samples as a matrix,
// then the commands that name its columns and chart them.
//
// A log that cannot be opened, written or closed does not stop the run: the trace
// and the wheels go on as ever, one message names the file and the reason on standard
// error, and log_exit_status() turns to 1 so the loss is not reported as success.
// Every writer skips a null log.
#pragma once

#include <cstdio>
#include <span>

// Opens `name` in the working directory with mode "w" (a previous log is replaced).
// Returns nullptr, after the message, when it cannot be opened.
std::FILE* open_log(const char* name);

// One formatted print into the log: each line of a log is one such print.
void log_printf(std::FILE* log, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Prints each line as a format without values, so "%%" reaches the file as "%".
void write_lines(std::FILE* log, std::span<const char* const> lines);

// Opens the data matrix A; a log that names its matrix otherwise writes its own header.
void write_header(std::FILE* log);
// The straight runs' row of three values. The space before its line end belongs to the
// log's format, which is kept byte for byte.
void write_row3(std::FILE* log, double a, double b, double c);
// Circle markers at (x1, y1) and (x2, y2) on the current plot.
void write_markers(std::FILE* log, double x1, double y1, double x2, double y2);

// Writes the footer and closes the log, once: afterwards `log` is null and later
// calls do nothing.
void finish_log(std::FILE*& log, void (*write_footer)(std::FILE*));

// 0, or 1 once any part of the log was lost.
int log_exit_status();
