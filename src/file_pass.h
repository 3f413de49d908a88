// One placement file converted as the program converts it: the pass wired
// to its reader, its writer and the listeners the program has (the
// warning log, the picture when one is drawn). The program and the tests'
// in-memory harness both convert through it.
#pragma once

#include "line_reader.h"
#include "pass_listener.h"
#include "preview.h"
#include "script_writer.h"
#include "warnings.h"

struct file_conversion {
    line_reader &reader;
    script_writer &writer;
    warning_log *log;               // prints the warnings and, when the pass ends, their summary
    preview *picture = nullptr;     // drawn, when a picture is asked for
    pass_listener *also = nullptr;  // told every event as well, after the others
};

// Converts the whole file. The script's last block stays in the writer
// for the caller to flush, once it has seen whether the reading failed.
void convert_file(const file_conversion &file);
