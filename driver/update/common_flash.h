// The common-flash policy: the firmware decides whether this update may run.
#pragma once

// The last check got an answer.
extern bool g_bCommonFlashCalled;

// False, with a message, only when the firmware answers and refuses.
bool CommonFlashFeatureCheck();

// As before the first check.
void ForgetCommonFlashAnswer();
