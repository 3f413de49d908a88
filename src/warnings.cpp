// The warning log's counting and printing.
#include "warnings.h"

#include <string>

namespace {

std::string located(const warning_log &log, unsigned long line_no)
{
    std::string where(log.file_name);
    if (line_no != 0)
        where.append(":").append(std::to_string(line_no));
    return where.append(": warning: ");
}

}  // namespace

void warning_log::warning_found(const placement_warning &warning)
{
    log_warning(*this, warning.kind, warning.line_no, warning.text);
}

void log_warning(warning_log &log, warning_kind kind, unsigned long line_no, std::string_view text)
{
    if (log.found[static_cast<std::size_t>(kind)]++ < WARNINGS_SHOWN)
        log.print(log.sink, located(log, line_no).append(text));
}

void log_summary(warning_log &log)
{
    for (std::size_t kind = 0; kind < WARNING_KINDS; ++kind)
        if (log.found[kind] > WARNINGS_SHOWN)
            log.print(log.sink, located(log, 0)
                                    .append(std::to_string(log.found[kind] - WARNINGS_SHOWN))
                                    .append(" more not shown: ")
                                    .append(warning_summary(static_cast<warning_kind>(kind))));
}

unsigned long warnings_found(const warning_log &log)
{
    unsigned long all = 0;
    for (unsigned long count : log.found)
        all += count;
    return all;
}
