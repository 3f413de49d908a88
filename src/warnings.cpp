#include "warnings.h"

#include <string>

namespace {

// What the summary line calls each kind.
constexpr const char *KIND_NAMES[WARNING_KINDS] = {
    "records with fewer than three fields",
    "\"$SMD-TOP\" lines that open no section",
    "\"$SMD-BOTTOM\" lines that open no section",
    "coordinates read only up to where their number ends",
    "coordinate fields that hold no number",
    "coordinates outside -2147483648 to 2147483647",
    "lines longer than 125 characters",
    "carriage returns without a line feed",
    "NUL bytes",
    "byte order marks",
    "lines that are markers but for letter case or leading spaces",
    "command lines with names left out",
    "files that place nothing",
};

std::string located(const warning_log &log, unsigned long line_no)
{
    std::string where(log.file_name);
    if (line_no != 0)
        where.append(":").append(std::to_string(line_no));
    return where.append(": warning: ");
}

}  // namespace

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
                                    .append(KIND_NAMES[kind]));
}

unsigned long warnings_found(const warning_log &log)
{
    unsigned long all = 0;
    for (unsigned long count : log.found)
        all += count;
    return all;
}

std::string quoted(std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string text = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < QUOTE_MAX; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '"' || b == '\\')
            text.append(1, '\\').append(1, static_cast<char>(b));
        else if (b == '\t')
            text.append("\\t");
        else if (b >= 0x20 && b < 0x7f)
            text.append(1, static_cast<char>(b));
        else
            text.append("\\x").append(1, hex[b >> 4]).append(1, hex[b & 15]);
    }
    if (bytes.size() > QUOTE_MAX)
        text.append("...");
    return text.append("\"");
}
