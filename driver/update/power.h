// The power check: the machine must not lose power in the middle of a write.
#pragma once

// Shows a box in the maker's style when the power is not good enough. It waits for no key. False until the
// driver has started.
bool CheckPwrStatus();
