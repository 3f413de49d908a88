// The program's conversion of one placement file: the listeners fanned
// out, the pass run.
#include "file_pass.h"

#include "convert.h"

void convert_file(const file_conversion &file)
{
    listener_fan_out listeners{file.log, file.picture, file.also};
    conversion pass{.reader = file.reader, .writer = file.writer, .listener = listeners};
    convert_placement(pass);
}
