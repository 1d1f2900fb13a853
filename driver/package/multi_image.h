// One application file for several machines: [MULTI_FD] entries name files by what the hardware says.
#pragma once

// Puts the file names of the first entry that matches into the switch record, for a front end to read.
bool ProcessMultiFd();
