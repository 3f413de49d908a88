// The warning log: the listener that prints the pass's warnings as
// NAME:LINE:COLUMN: warning: TEXT, each kind only its first few times, and
// says when the pass ends, in note lines, what a pattern of them means,
// and how many there were of each kind, shown or not.
#pragma once

#include <cstddef>
#include <string_view>

#include "pass_listener.h"
#include "warning_texts.h"

// Each kind is printed this many times; the others are counted, and the
// last line says how many of each kind were found and, past this many,
// how many of them it did not show: "tabs: 25, 15 not shown".
inline constexpr unsigned long WARNINGS_SHOWN = 10;

// Takes one line of text, without its line end.
using print_fn = void (*)(void *sink, std::string_view line);

struct warning_log final : pass_listener {
    warning_log(std::string_view name, print_fn printer, void *printer_sink = nullptr)
        : file_name(name), print(printer), sink(printer_sink)
    {
    }

    void warning_found(const placement_warning &warning) override;
    void pass_ended(const pass_end &end) override;

    std::string_view file_name;  // as the user gave it
    print_fn print;
    void *sink;
    unsigned long found[WARNING_KINDS] = {};
    pass_end totals = {0, 0};  // of the pass, once it ended
};

// Counts a warning, and prints it while its kind has been printed fewer
// than WARNINGS_SHOWN times. Line 0 stands for the whole file, column 0
// for the whole line.
void log_warning(warning_log &log, warning_kind kind, unsigned long line_no, std::string_view text,
                 std::size_t column = 0);

// Prints the notes that end the log: that most coordinates have a
// fraction, when they have; and, when there was more than one warning,
// how many of each kind, and of a kind found more often than it was
// printed, how many were not shown. The log prints them itself when the
// pass ends.
void log_summary(warning_log &log);

// How many warnings were found, printed or not.
unsigned long warnings_found(const warning_log &log);
