// Whole files, named from the working directory. A failed or short transfer is a failure.
#pragma once

#include "platform/pool.h"
#include "platform/text.h"

// The content has no terminator.
PoolBuffer ReadFile(const CHAR16* name);

// ReadFile for front ends. Without `buffer` it only tells whether the file exists, and its size.
bool LoadFileToBuffer(const CHAR16* name, void** buffer, UINT32* size);

// Writes from the file's start and does not shorten it.
bool BufferToFile(const CHAR16* name, const void* buffer, UINT32 size);

// Leaves exactly these bytes in the file, or else the old file as it was. When the old file is gone but the
// new one cannot take its name, the console names the file that holds the new content.
bool ReplaceFile(const CHAR16* name, ByteView content);

// Whether ReplaceFile would find a temporary name for the file. When every one is taken, the console says
// which files to delete.
bool HasTemporaryName(const CHAR16* name);

bool AppendToFile(const CHAR16* name, ByteView content);

// A file that is not there counts as deleted.
bool DeleteFileByName(const CHAR16* name);

// True only when the volume says so; a file that merely cannot be opened is not absent.
bool IsFileAbsent(const CHAR16* name);

// Takes a path from the volume's root. Succeeds when the directory is there already.
bool CreateDirectory(const CHAR16* path);

// The volume, by the image that was loaded from it (null for the firmware's first), and the directory.
struct WorkingPlace {
  EFI_HANDLE image;
  Text16<128> directory;
};

WorkingPlace CurrentWorkingPlace();
bool IsWorkingPlace(const WorkingPlace& place);
