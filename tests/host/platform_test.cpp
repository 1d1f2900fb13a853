#include <cstring>

#include "tests/host/test.h"

namespace {

template <class... Args>
std::string Formatted(Format format, Args... args) {
  return Text8<128>::Formatted(format, args...).chars;
}

TEST(Formatter, AgreesWithLibc) {
  for (const long long number : {0LL, 7LL, -7LL, 0xABCDLL, 1234567890123LL, -0x7FFFFFFFFFFFFFFFLL - 1}) {
    char expected[256];
    std::snprintf(expected, sizeof expected, "%lld|%6lld|%-6lld|%06lld|%llx|%016llX|%%", number, number, number, number, number,
                  number);
    const auto own = Text8<256>::Formatted(u"%d|%6ld|%-6lld|%06d|%x|%016llX|%%", number, number, number, number, number, number);
    EXPECT_STREQ(own.chars, expected);
  }
  EXPECT_EQ(Formatted(u"[%5s][%-5a][%2a][%c]", u"ab", "cd", "long", 'e'), "[   ab][cd   ][long][e]");
  EXPECT_EQ(Formatted(u"%r, %r, %r", EFI_SUCCESS, EFI_NOT_FOUND, ErrorStatus(99)), "Success, Not Found, 8000000000000063");
}

TEST(Formatter, AWrongArgumentPrintsNoGarbage) {
  EXPECT_EQ(Formatted(u"%llx %x %d", -1, UINT64{1} << 40, UINT8{200}), "ffffffff 10000000000 200");
  EXPECT_EQ(Formatted(u"%s %a %s", "narrow", u"wide", static_cast<const CHAR16*>(nullptr)), "narrow wide ");
  EXPECT_EQ(Formatted(u"%s %d %d", 5, "text"), "? ? ?");
  EXPECT_EQ(Text16<4>::Formatted(u"%d\n", 123456).View(), u"123");
}

TEST(MemoryRoutines, AgreeWithLibcAtEverySmallSizeAndOverlap) {
  for (UINTN size = 0; size < 150; ++size) {
    for (UINTN to = 0; to < 20; ++to) {
      Bytes own = Noise(200, size);
      Bytes libc = own;
      CopyMem(&own[to], &own[10], size);
      std::memmove(&libc[to], &libc[10], size);
      ASSERT_EQ(own, libc);
      SetMem(&own[to], size, 0xA5);
      ASSERT_EQ(CompareMem(own.data(), libc.data(), to + size) < 0, std::memcmp(own.data(), libc.data(), to + size) < 0);
      ASSERT_EQ(CompareMem(own.data(), libc.data(), to), 0);
      std::memset(&libc[to], 0xA5, size);
      ASSERT_EQ(own, libc);
    }
  }
}

TEST(FindSignature, FindsTheFirstOccurrenceAtEveryPlaceAndReadsNoFurther) {
  const Bytes pattern = ToBytes("$ABCD");
  for (UINTN size = 0; size < 200; ++size) {
    const Bytes near_misses = Part(ToBytes(Blanks(70) + Repeat("$AxCD", 8) + Blanks(90)), 0, size);
    EXPECT_FALSE(FindSignature(near_misses, pattern));
    EXPECT_EQ(FindSignature(near_misses + pattern, pattern), size);
    EXPECT_EQ(FindSignature(near_misses + pattern + pattern + near_misses, pattern), size);
  }
}

}  // namespace
