#include "driver/package/pfat.h"

#include "driver/core/log.h"

namespace {

// The chunks follow each of the two.
struct PFAT_HEADER_BLOCK {
  UINT8 Signature[8];
  UINT32 Unused;
  UINT32 BlockCount;
  UINT32 HeaderChunkSize;
  UINT32 BlockSize;
  UINT8 Unused2[8];
};

struct PFAT_CERT_BLOCK {
  UINT8 Signature[8];
  UINT8 Unused[8];
  UINT32 CertChunkSize;
  UINT32 ImageSum;  // Of all the file's bytes but these four.
  UINT8 Unused2[8];
};

static_assert(sizeof(PFAT_HEADER_BLOCK) == 0x20 && sizeof(PFAT_CERT_BLOCK) == 0x20);

void Validate(PfatImage& image, ByteView file, UINTN header_at, UINTN certificate_at) {
  const auto header = Read<PFAT_HEADER_BLOCK>(file, header_at);
  const auto certificate = Read<PFAT_CERT_BLOCK>(file, certificate_at);
  if (!header || !certificate) return;
  const UINT64 count = header->BlockCount;
  const auto header_chunks = Slice(file, header_at + sizeof *header, count * header->HeaderChunkSize);
  const auto blocks = Slice(file, 0, count * header->BlockSize);
  const auto certificate_chunks =
      Slice(file, certificate_at + sizeof *certificate, count * certificate->CertChunkSize);
  const UINT32 sum = SumOfBytes(file) - SumOfBytes(BytesOf(certificate->ImageSum));
  // Blocks without bytes would fit any file in any number.
  image.valid = sum == certificate->ImageSum && header_chunks && certificate_chunks && blocks &&
                blocks->size() >= count;
  LogDetail(u"bValid - %d\r\nChecksum  - 0x%lx\nCalculate - 0x%lx\n", image.valid, certificate->ImageSum,
            sum);
  if (!image.valid) return;
  image.block_count = header->BlockCount;
  image.header_chunks = *header_chunks;
  image.blocks = *blocks;
  image.certificate_chunks = *certificate_chunks;
}

}  // namespace

PfatImage IsPfatImage(ByteView file) {
  Trace trace(u"IsPfatImage");
  PfatImage image;
  const auto header_at = FindSignature(file, Signature("#PFATHDR"));
  image.firmware = file.first(header_at.value_or(file.size()));
  if (!header_at) return trace.Mute(image);
  const auto certificate_at = FindSignature(file, Signature("#PFATCER"));
  image.kind = certificate_at ? PfatKind::kSigned : PfatKind::kUnsigned;
  if (!certificate_at) return trace.Mute(image);
  Validate(image, file, *header_at, *certificate_at);
  return image;
}
