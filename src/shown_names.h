// A file's name as the messages show it: as typed, or quoted and
// escaped where it holds bytes a console would not show as themselves.
#pragma once

#include <string>
#include <string_view>

// A name as the warnings begin with it and the completion line ends with
// it: as given, so that editors find it, backslashes and quotes too,
// unless it holds a control byte or bytes that are no UTF-8: then quoted
// and escaped.
std::string shown_name(std::string_view name);

// A name in a failure's lines and the command line's messages: in quotes,
// but as shown_name has it, backslashes and quotes as typed; the quoted
// and escaped name alone where shown_name gives that.
std::string quoted_as_typed(std::string_view name);
