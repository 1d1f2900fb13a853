// The Ulvis soft-SMI interface: where it is, the one stub that raises it, and the one retry loop.
#pragma once

#include "platform/uefi.h"

constexpr UINT8 ULVIS_SUCCESS = 0x00;
constexpr UINT8 ULVIS_FUN_NOT_SUPPORTED = 0xEF;
constexpr UINT8 kNoAttempt = 0xFF;

// CL of the functions that send data in several calls.
constexpr UINT8 kLastTransfer = 0x00;
constexpr UINT8 kMoreToFollow = 0xEF;

// Finds the command port and value. No SMI is raised until it has succeeded.
bool FindSMICommadPort();

struct UlvisCall {
  UINT8 function;
  UINT32 rcx = 0;
  UINT32 rsi = 0;
  UINT32 rdi = 0;
};

constexpr UINT32 ClCh(UINT8 cl, UINT8 ch) { return cl | ch << 8; }

// The answer to the last attempt.
struct UlvisReply {
  UINT8 status = kNoAttempt;  // AL
  UINT8 ah = 0;
  UINT8 cl = 0xFF;
  UINT8 ch = 0;
  UINT32 attempts = 0;

  bool Ok() const { return status == ULVIS_SUCCESS; }
  bool OkOrNotSupported() const { return Ok() || status == ULVIS_FUN_NOT_SUPPORTED; }
};

// How often a refused call is tried, by the switch SMIErrorRetryCount. A stall follows each refusal.
enum class Retry {
  kStandard,  // The count plus one, in 8 bits: a count of 255 makes no attempt.
  kCounted,   // The count itself: 0 makes no attempt.
  kOnce,
  kOnceWithoutStall,
};

// `also_final` is a status that ends the attempts as success does.
UlvisReply CallUlvis(const UlvisCall& call, Retry retry = Retry::kStandard, UINT8 also_final = ULVIS_SUCCESS);

void LogRefusal(UINT8 function, UINT8 status);

// A call that made no attempt has no answer. So a road that must make a call which the count gives no attempt
// refuses before it begins what the call is to finish: with one line that names the setting, after
// `unasked`, and false. True when the call is attempted.
bool CheckAttemptsUnder(Retry retry, const CHAR16* unasked);
bool RefuseWithoutAttempt(const CHAR16* unasked);

// Sizes travel as one byte: 64 KiB shifted left by it.
inline constexpr std::array<UINT32, 10> mSizeByIndex = {0x10000,  0x20000,  0x40000,  0x80000,   0x100000,
                                                        0x200000, 0x400000, 0x800000, 0x1000000, 0};
constexpr UINT8 kSizeGivenInBytes = 0xFF;

constexpr UINT32 SizeByIndex(UINT8 index) { return mSizeByIndex[index < 9 ? index : 9]; }
