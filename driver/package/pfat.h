// PFAT images: firmware data, followed by a header chunk and a certificate chunk for each of its blocks.
#pragma once

#include "platform/bytes.h"

enum class PfatKind { kUnsigned = -1, kPlain = 0, kSigned = 1 };

struct PfatImage {
  PfatKind kind = PfatKind::kPlain;
  ByteView firmware;  // What comes before the header block; all of a plain image.

  // The byte sum is right, and the three arrays lie inside the file. The rest is set only then.
  bool valid = false;
  UINT32 block_count = 0;
  ByteView header_chunks;
  ByteView blocks;
  ByteView certificate_chunks;
};

PfatImage IsPfatImage(ByteView file);
