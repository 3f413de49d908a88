// The section loop: the conversion pass, one forward walk over a placement
// file that writes its command script and tells its listener what it sees.
#pragma once

#include "conversion.h"

// The whole conversion: writes the header, a preamble and the converted
// records for each side section it opens, and the footer.
void convert_placement(conversion &pass);

