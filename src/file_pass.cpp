// The program's conversion of one placement file: the listeners fanned
// out, the names left out told, the pass run.
#include "file_pass.h"

#include <string>

#include "convert.h"
#include "warning_texts.h"

namespace {

// The warning that names the names past the script's, which are ignored.
std::string left_out_warning(std::span<const char *const> names, std::string_view script_name)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text.append(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ").append(quoted_name(names[i]));
    return text.append(warning_text(warning_kind::names_left_out)).append(script_name);
}

}  // namespace

void convert_file(const file_conversion &file)
{
    listener_fan_out listeners{file.log, file.picture, file.also};
    if (!file.names_left_out.empty()) {
        const std::string text = left_out_warning(file.names_left_out, file.script_name);
        listeners.warning_found({.kind = warning_kind::names_left_out, .line_no = 0, .text = text});
    }
    conversion pass{.reader = file.reader, .writer = file.writer, .listener = listeners};
    convert_placement(pass);
}
