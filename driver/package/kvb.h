// KVB images: a firmware image between a header and two checksums.
#pragma once

#include "platform/bytes.h"

// Set by GetKvbBiosInfo: the input is a KVB image; it has bytes after its checksums.
extern bool g_bKvbImage;
extern bool g_bKvbTrailingData;

// As before the first KVB image was read.
void ForgetKvbImage();

bool IsKvbImage(ByteView file);

// The firmware image inside; nothing when the file is too short for its fields.
std::optional<ByteView> GetKvbBiosInfo(ByteView file);

// The bytes up to the second checksum, which are all that the checksums vouch for; the whole of a file
// that is no KVB image. The bytes after them are ignored.
ByteView KvbCheckedBytes(ByteView file);

// True also for a file that is no KVB image.
bool VerifyKvbImage(ByteView file);
