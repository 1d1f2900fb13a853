#include "driver/core/image_buffers.h"

#include "driver/core/log.h"
#include "platform/pool.h"

ByteSpan m_pbyNewBiosImage;
ByteSpan m_pbyEcImage;
UINT32 g_dwEcSize;

namespace {

bool Allocate(ByteSpan& buffer, UINTN size) {
  if (buffer.empty()) buffer = AllocateZeroPool(size);
  return !buffer.empty();
}

}  // namespace

bool AllocateBiosBuffer() { return Allocate(m_pbyNewBiosImage, kBiosBufferSize); }
bool AllocateEcBuffer() { return Allocate(m_pbyEcImage, kEcBufferSize); }

void FreeResource() {
  const Trace trace(u"FreeResource");
  FreePoolAndNull(m_pbyNewBiosImage);
  FreePoolAndNull(m_pbyEcImage);
  g_dwEcSize = 0;
}

bool StoreEcImage(ByteView image) {
  if (image.size() > m_pbyEcImage.size()) return false;
  // The last piece of a transfer is padded from behind the image, so no earlier image may linger there.
  FillBytes(m_pbyEcImage.first(g_dwEcSize), 0);
  CopyBytes(m_pbyEcImage, image);
  g_dwEcSize = image.size();
  return true;
}
