// What the launcher is started with.
#pragma once

// Whether the command line holds more than the program's own name. The shell passes the line as it was
// typed, the name first, in the load options of the image; a boot option may pass none.
bool HasArguments();
