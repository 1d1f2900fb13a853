#include "driver/package/markers.h"

#include "driver/core/log.h"
#include "driver/core/switches.h"

bool g_IsSecureBios;
bool g_NewSigningVersion;

// The driver's own markers serve as the search keys, so each stands in the file once. They are writable
// and visible to the linker, which keeps the compiler from making copies of them in the code.
constinit CHAR8 g_szDriverTag[] = "Q#EFI#DRV_1.2d";
constinit UINT8 g_abySecureImageMarker[] = {'$',  'T',  'V',  'M',  0x33, 0x38, 0xA1, 0xDD, 0x42, 0xC3,
                                            0xAE, 0x4E, 0xB5, 0xC9, 0xC2, 0xD7, 0xD6, 0x13, 0xDB, 0xB8};

namespace {

constexpr UINTN kDriverTagSize = 10;

Text8<16> g_ImageDriverVersion;

}  // namespace

void RestoreSecureImageMarker() { g_abySecureImageMarker[0] = '$'; }

void ForgetSecureImage() {
  g_IsSecureBios = g_NewSigningVersion = false;
  g_ImageDriverVersion = {};
}

bool IsSecureImageCheck(const UINT8* image, UINT32 size) {
  Trace trace(u"IsSecureImageCheck");
  const ByteView bytes = ViewOf(image, size);
  const auto tag = FindSignature(bytes, ViewOf(g_szDriverTag, kDriverTagSize));
  if (tag) {
    g_ImageDriverVersion = Text8<16>::From(ReadText(bytes, *tag + kDriverTagSize, Text8<16>::kMaxLength));
  }
  g_NewSigningVersion = tag.has_value();
  if (!FindSignature(bytes, g_abySecureImageMarker)) return trace.Leave(u"Normal BIOS", false);

  g_IsSecureBios = true;
  ClearEcSwitches();
  return trace.Leave(u"Secure BIOS", true);
}

bool GetImageDriverVersion(CHAR8* version) {
  if (version != nullptr) {
    std::copy_n(g_ImageDriverVersion.chars, g_ImageDriverVersion.View().size() + 1, version);
  }
  return g_NewSigningVersion;
}
