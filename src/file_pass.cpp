// The program's conversion of one placement file: the listeners fanned
// out behind the stage that orders each line's warnings, the pass run.
#include "file_pass.h"

#include "convert.h"

void convert_file(const file_conversion &file)
{
    listener_fan_out listeners{file.log, file.picture, file.also};
    warnings_in_column_order ordered{listeners};
    conversion pass{.reader = file.reader, .writer = file.writer, .listener = ordered};
    convert_placement(pass);
}
