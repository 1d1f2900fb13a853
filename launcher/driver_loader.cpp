#include "launcher/driver_loader.h"

#include "launcher/driver_container.h"
#include "launcher/firmware_volume.h"
#include "platform/pool.h"
#include "platform/print.h"
#include "platform/services.h"

namespace {

constexpr const CHAR16* kStartFailed = u"StartImage() Failed! %r\n";

EFI_HANDLE mDriverImageHandle;

// The bytes blanked in the copy of the driver's image, and where they belong.
struct SavedVolume {
  PoolBuffer bytes;
  UINTN offset = 0;
};

EFI_STATUS Report(Format line, EFI_STATUS status) {
  Print(line, status);
  return status;
}

ByteView CarriedFirmware(ByteView driver) {
  const auto container = FindRecord<VELPAK_HEADER>(driver, Signature("#_VELPAK_BIOSIMG"));
  return container ? Clip(container->rest, 0, container->header.DataSize) : ByteView();
}

// Moves the marked volume, if there is one, out of the image. False when it cannot be saved.
bool PrepareDriverImage(ByteSpan driver, SavedVolume& saved) {
  const auto volume = FindFvWithFile(CarriedFirmware(driver));
  if (!volume) return true;
  saved.offset = volume->data() - driver.data();
  saved.bytes = PoolBuffer(AllocateCopyPool(*volume, EfiRuntimeServicesData));
  if (!saved.bytes) return false;
  FillBytes(driver.subspan(saved.offset, volume->size()), 0xFF);
  return true;
}

// The driver is linked so that its containers have the same offset in memory as in its file.
EFI_STATUS RestoreVolume(const SavedVolume& saved) {
  EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
  const EFI_STATUS status = HandleProtocol(mDriverImageHandle, loaded);
  if (IsError(status)) return Report(kStartFailed, status);
  const ByteSpan image(loaded->ImageBase, loaded->ImageSize);
  // A part of the volume would leave the rest blank, and the driver would flash 0xFF there.
  if (!Slice(image, saved.offset, saved.bytes.Bytes().size())) {
    Print(u"Error: The loaded driver is too small to take its firmware volume back.\n");
    return EFI_LOAD_ERROR;
  }
  CopyBytes(image.subspan(saved.offset), saved.bytes.Bytes());
  return EFI_SUCCESS;
}

EFI_STATUS StartDriver() {
  UINTN exit_data_size = 0;
  const EFI_STATUS status = gBS->StartImage(mDriverImageHandle, &exit_data_size, nullptr);
  // The firmware itself unloads a driver whose entry fails, and the handle goes with it.
  EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
  if (IsError(status) && IsError(HandleProtocol(mDriverImageHandle, loaded))) mDriverImageHandle = nullptr;
  return status;
}

}  // namespace

EFI_STATUS LoadDriverFromBuffer() {
  const auto carried = PayloadOf(gDriverContainer);
  if (carried && carried->empty()) return Report(u"Driver not in buffer\n", EFI_NOT_FOUND);

  const PoolBuffer copy(carried ? AllocateCopyPool(*carried) : ByteSpan());
  const ByteSpan image = copy.Bytes();
  SavedVolume saved;
  if (!copy || !PrepareDriverImage(image, saved)) {
    return Report(u"LoadDriverFromBuffer fail!\n", EFI_LOAD_ERROR);
  }

  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = gBS->LoadImage(false, gImageHandle, nullptr, image.data(), image.size(), &handle);
  // An image that Secure Boot rejects may be loaded all the same.
  if (status == EFI_SECURITY_VIOLATION && handle != nullptr) gBS->UnloadImage(handle);
  if (IsError(status)) return Report(u"LoadImage() Failed! %r\n", status);
  mDriverImageHandle = handle;

  status = StartDriver();
  return IsError(status) ? Report(kStartFailed, status) : RestoreVolume(saved);
}

EFI_STATUS LocateOwnDriver(DRIVER_PROTOCOL*& protocol) {
  const EFI_STATUS status = LocateProtocol(protocol);
  if (IsError(status)) return status;
  // A copy of the driver that was resident before keeps the protocol, and would flash its own payload.
  DRIVER_PROTOCOL* own = nullptr;
  if (!IsError(HandleProtocol(mDriverImageHandle, own)) && own == protocol) return EFI_SUCCESS;
  return Report(u"Unload the other flash driver (dh -p 530D4469-5683-4EAD-AF79-54D1882B8A35).\n",
                EFI_ALREADY_STARTED);
}

EFI_STATUS UnloadDriver() {
  if (mDriverImageHandle == nullptr) return EFI_SUCCESS;
  const EFI_STATUS status = gBS->UnloadImage(mDriverImageHandle);
  return IsError(status) ? Report(u"UnloadImage() Failed! %r\n", status) : EFI_SUCCESS;
}
