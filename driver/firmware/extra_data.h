// Functions 41h and 42h: asking about a type of data, and sending it.
#pragma once

#include "platform/bytes.h"

#pragma pack(push, 1)
struct EXTRA_DATA_BLOCK {
  std::array<UINT8, 4> Tag;
  UINT32 StructureSize;
  UINT8 Type;  // In the reply: a block size.
  UINT8 SizeIndex;
  UINT32 Size;
  UINT16 Flags;
  UINT64 Value;
  UINT8 Unused[28];
};
#pragma pack(pop)

static_assert(sizeof(EXTRA_DATA_BLOCK) == 0x34 && offsetof(EXTRA_DATA_BLOCK, Value) == 0x10);

// Returns the status, or nothing when no attempt was made. `answer` may be null, and is written only on
// success.
std::optional<UINT8> Ulvis_41h(UINT8 type, UINT32 size, EXTRA_DATA_BLOCK* answer);
bool FuncUlvis_41h(UINT8 type, UINT32 size, EXTRA_DATA_BLOCK* answer);

bool FuncUlvis_42h(UINT8 control, ByteView data, UINT8 index);
