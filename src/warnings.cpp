// The warning log's counting and printing.
#include "warnings.h"

#include <string>

namespace {

std::string located(const warning_log &log, unsigned long line_no, std::size_t column, std::string_view what)
{
    std::string where(log.file_name);
    if (line_no != 0)
        where.append(":").append(std::to_string(line_no));
    // A column is left out when there is no line, since alone it would read as a line number.
    if (line_no != 0 && column != 0)
        where.append(":").append(std::to_string(column));
    return where.append(": ").append(what).append(": ");
}

}  // namespace

void warning_log::warning_found(const placement_warning &warning)
{
    log_warning(*this, warning.kind, warning.line_no, warning.text, warning.column);
}

void warning_log::pass_ended(const pass_end &end)
{
    // Stored first, because log_summary reads the totals from the log.
    totals = end;
    log_summary(*this);
}

void log_warning(warning_log &log, warning_kind kind, unsigned long line_no, std::string_view text,
                 std::size_t column)
{
    // The count goes up whether or not the line is printed. The old count is compared, so counts 0
    // to 9 print and the eleventh warning of a kind is only counted.
    if (log.found[static_cast<std::size_t>(kind)]++ < WARNINGS_SHOWN)
        log.print(log.sink, located(log, line_no, column, "warning").append(text));
}

void log_summary(warning_log &log)
{
    if (most_coordinates_had_fractions(log.totals))
        log.print(log.sink, located(log, 0, 0, "note").append(fraction_note()));
    // One warning is all its summary would say.
    const unsigned long all = warnings_found(log);
    // Comes after the fraction note, which is thus printed even when there were no warnings.
    if (all <= 1)
        return;
    std::string counts = located(log, 0, 0, "note").append(warnings_count(all)).append(" (");
    const char *separator = "";
    for (std::size_t kind = 0; kind < WARNING_KINDS; ++kind)
        if (const unsigned long found = log.found[kind]; found != 0) {
            counts.append(separator).append(warning_summary(static_cast<warning_kind>(kind))).append(": ").append(
                std::to_string(found));
            // With 25 found, 15 are told as not shown.
            if (found > WARNINGS_SHOWN)
                counts.append(not_shown_count(found - WARNINGS_SHOWN));
            separator = "; ";
        }
    log.print(log.sink, counts.append(")"));
}

unsigned long warnings_found(const warning_log &log)
{
    unsigned long all = 0;
    for (unsigned long count : log.found)
        all += count;
    return all;
}
