// The progress bar of the full write, on row 21 of the console.
#pragma once

#include "platform/uefi.h"

// Starts the clock for the seconds that [UI] Elapse shows beside the bar.
void StartProgressTimer();

void ShowFlashProgress(UINT8 percent);
