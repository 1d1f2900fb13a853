// The routines behind memcpy and its kin. Other code uses the bounded forms in bytes.h.
#pragma once

#include "platform/uefi.h"

// The two ranges may overlap.
void CopyMem(void* to, const void* from, UINTN size);
void SetMem(void* to, UINTN size, UINT8 value);
int CompareMem(const void* left, const void* right, UINTN size);

// The first place where a pattern starts, or null. An empty pattern starts at once.
const UINT8* SearchMem(const UINT8* data, UINTN size, const UINT8* pattern, UINTN pattern_size);
