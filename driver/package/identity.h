// A firmware image's model name and version, from its version table (KOLV).
#pragma once

#include "include/driver_protocol.h"
#include "platform/bytes.h"

// The identity of the last image for which GetImagePlatformInfo succeeded.
extern NEW_IMAGE_INFO g_sNewImageInfo;

// The new image's identity as it is shown.
extern Text16<64> g_wszNewPlatformName;
extern Text16<64> g_wszNewVersion;

// As before the first image was read.
void ForgetImageIdentity();

// The offset of the image's first version table.
std::optional<UINTN> FindKolv(ByteView image);

// A field is there when its '$' is. The views point into the image.
struct KolvFields {
  std::optional<std::string_view> version;
  std::optional<std::string_view> model;
};

KolvFields ReadKolvFields(ByteView image, UINTN table);

// Tells the user when the image has no version table.
EFI_STATUS GetImagePlatformInfo(const void* image, UINTN size, NEW_IMAGE_INFO* info);

// For a road that tells its own reasons. False, and no identity, without one.
bool TakeImagePlatformInfo(ByteView image);

// Sets the shown identity from an image.
bool SetKolvInfo_FD(const void* image, UINT32 size);

// Hands out the shown identity. When one image serves several models, the settings' lists replace it.
void GetKolvInfo_FD(CHAR16** platform, CHAR16** version);

CHAR16* GetDispPlatformNew();
CHAR16* GetDispVersionNew();
