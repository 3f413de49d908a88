// A file's name as the messages show it: as typed, or quoted and
// escaped where it holds bytes a console would not show as themselves.
#include "shown_names.h"

#include "classify_chunks.h"
#include "utf8_text.h"
#include "warning_texts.h"

namespace {

// Whether a name is shown quoted and escaped: where it holds a control
// byte or bytes that are no UTF-8. A backslash or a quote is shown as it
// is: a Windows path is typed with them, and an editor finds the file by
// that name.
bool escaped(std::string_view name)
{
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = utf8_length(name, i);
        const bool c1_control = length == 2 && name[i] == '\xc2' && static_cast<unsigned char>(name[i + 1]) <= 0x9f;
        if (length == 0 || c1_control || (length == 1 && is_shown_escaped(name[i])))
            return true;
        i += length;
    }
    return false;
}

}  // namespace

std::string shown_name(std::string_view name)
{
    return escaped(name) ? quoted_name(name) : std::string(name);
}

std::string quoted_as_typed(std::string_view name)
{
    return escaped(name) ? quoted_name(name) : std::string("\"").append(name).append("\"");
}
