// Whether an update may start at all.
#pragma once

// The firmware's common-flash policy and the secure-image rule. Once it has passed it checks no more.
bool InitialSmi();

// Whether the driver has its image buffers and its settings; false with a line for the user.
bool CheckDriverIsReady();
