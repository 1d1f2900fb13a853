#include "driver/package/carried.h"

#include "driver/core/log.h"
#include "driver/firmware/ec_transfer.h"
#include "driver/package/containers.h"
#include "platform/pool.h"
#include "platform/print.h"

namespace {

EFI_STATUS HandOut(std::optional<ByteView> payload, void** buffer, UINTN* size) {
  if (!payload || payload->empty() || buffer == nullptr || size == nullptr) return EFI_NOT_FOUND;
  const ByteSpan copy = AllocateCopyPool(*payload, EfiRuntimeServicesData);
  if (copy.empty()) return EFI_OUT_OF_RESOURCES;
  *buffer = copy.data();
  *size = copy.size();
  return EFI_SUCCESS;
}

}  // namespace

bool GetPackedBiosImage(void** buffer, UINTN* size) {
  return !IsError(HandOut(PayloadOf(g_sContainers.Bios), buffer, size));
}

bool GetPackedIniImage(void** buffer, UINTN* size) {
  if (g_sContainers.Ini.Header.DataSize == 0) Print(u"Error: Settings buffer is empty!\n");
  const EFI_STATUS status = HandOut(PayloadOf(g_sContainers.Ini), buffer, size);
  if (status == EFI_OUT_OF_RESOURCES) Print(u"Error: AllocatePool file buffer - %r\n", status);
  return !IsError(status);
}

bool GetPackedEcImage(void** buffer, UINTN* size) {
  return !IsError(HandOut(PayloadOf(g_sContainers.Ec), buffer, size));
}

bool HasPackedEcImage() { return g_sContainers.Ec.Header.DataSize != 0; }

bool CallFuncUlvis21h(UINT64* part_size) {
  const auto image = PayloadOf(g_sContainers.Ec);
  const auto size = image ? FuncUlvis_21h(image->size()) : std::nullopt;
  if (size && part_size != nullptr) *part_size = *size;
  return size.has_value();
}

void RestoreCertificateSignatures() {
  g_sContainers.Certificate.Header.Signature[0] = '$';
  g_sContainers.Certificate2.Header.Signature[0] = '$';
}

void RestoreImageSignatures() {
  g_sContainers.Bios.Header.Signature = Signature("#_VELPAK_BIOSIMG");
  g_sContainers.Ini.Header.Signature = Signature("#_VELPAK_INI_IMG");
  g_sContainers.Ec.Header.Signature = Signature("#_VELPAK_EC_IMG_");
  LogDetail(u"===== Signature Info ===== \r\n");
  DebugHexDump(g_sContainers.Bios.Header.Signature);
  DebugHexDump(g_sContainers.Ini.Header.Signature);
  DebugHexDump(g_sContainers.Ec.Header.Signature);
  LogDetail(u"===== Signature Info ===== \r\n\r\n");
}
