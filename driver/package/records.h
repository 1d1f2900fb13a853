// Records that may be appended to an application file: several firmware images, a packed settings text,
// and named files. A record whose data lies outside its file counts as absent.
#pragma once

#include <string_view>

#include "platform/text.h"

// Names the application file, from the working directory.
void SetApplicationName(const CHAR16* name);

// Looks for the records in the application file. True when it could be read, with or without any.
bool SetPackageStatus();

// Whether the application file is a package of firmware images.
bool GetPackageStatus();

void FreePackageRecords();

// As before a front end named its application file.
void ForgetPackageRecords();

// Whether a resource can be extracted under this name: a file of the working directory, never a path,
// of at most 63 characters.
bool IsResourceName(std::string_view name);

// The file that a resource of this name is extracted to.
Text16<64> ResourceFileName(std::string_view name);

// Whether GetResourceFile would find a resource of this name in the application file.
bool HasResourceFile(std::string_view name);

// Whether the file that the resource of this name is extracted to holds its very bytes. The file is read
// only when its size is the resource's.
bool HoldsResource(std::string_view name);

// Extracts a resource into the working directory, in place of any file of that name. The resource of
// the name itself wins over one whose name is a start of it.
bool GetResourceFile(std::string_view name);

// Hands out a pool copy of the package's image with this file name; an empty name is the default image.
EFI_STATUS LoadPackageFD(const UINT8* file, UINT32 file_size, const CHAR16* name, void** image,
                         UINT32* image_size);
