// From a road's input to a checked image in m_pbyNewBiosImage, with the region plan made.
#pragma once

#include "platform/bytes.h"

// The secure road's and the shell road's.
bool GetNewBiosImage_S(ByteView input);
bool LoadFileEx(ByteView file);

// Neither road writes an image without one.
bool PreparedImageHasVersionTable();
