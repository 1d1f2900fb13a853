// The common-flash policy: the firmware decides whether this update may run.
#pragma once

// The last check got an answer.
extern bool g_bCommonFlashCalled;

// False, with a message, when the firmware refuses, and when it could not be asked: no page, or no attempt.
// A firmware that does not answer lets the update go on.
bool CommonFlashFeatureCheck();

// As before the first check.
void ForgetCommonFlashAnswer();
