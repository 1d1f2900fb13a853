// Whether the image in m_pbyNewBiosImage is meant for this machine: anti-theft tag, model and version.
#pragma once

// A failing check tells the user why. On Varn's machines the user decides about the version.
bool CheckNewRomFVPlatformInfo();
