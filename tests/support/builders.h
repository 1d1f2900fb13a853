// Builders for firmware images and the file formats, and the small flash that the host tests use.
#pragma once

#include "sim/host/machine.h"

using sim::Bytes;

constexpr UINT32 kKiB = 1024;
constexpr UINT32 kMiB = 1024 * kKiB;
constexpr UINT32 kBlock = 4 * kKiB;

Bytes operator+(Bytes left, const Bytes& right);
Bytes ToBytes(std::string_view text);
std::string ToText(ByteView bytes);
Bytes Le16(UINT16 value);
Bytes Le32(UINT32 value);
Bytes Part(const Bytes& bytes, UINTN offset, UINTN size);
Bytes Patched(Bytes bytes, UINTN offset, const Bytes& patch);

// The same for the same seed, and without any '$', so that it holds no signature by chance.
Bytes Noise(UINTN size, UINT32 seed);

Bytes VersionTable(std::string_view version, std::string_view model);

// Noise with a version table just above its middle.
Bytes Image(UINTN size, UINT32 seed, std::string_view version = "2.00", std::string_view model = "Kestrel");

// The flash's bytes with a newer version table, and one byte changed in each block, each at another offset,
// the last one among them: a compare or a verify that passes over any part of a block lets one through.
Bytes OneByteApart(Bytes flash, const sim::Config& config, std::string_view version = "2.00");

// Sixteen blocks:    0     1    2-3            4-7  8-15
//                    DESC  GbE  platform data  ME   BIOS
// In the BIOS region, 9-10 hold variables and 11 the factory copy (both protected), 10-11 are NV storage,
// and 14 is private. The two ranges of two blocks overlap at 10, as a variable store lies in NV storage.
sim::Config SmallFlash(UINT32 block_size = kBlock);

// Which blocks of it a whole update writes.
constexpr std::string_view kWholeUpdate = "WWWWWWWWW...WW.W";

Bytes Container(std::string_view name, const Bytes& payload);

// A file with both markers, like one that carries the driver.
Bytes SecurePackage(const Bytes& bios, const Bytes& ec = {});
Bytes SecureImageMarker();

Bytes Kvb(const Bytes& data, bool with_bis = false);

// For the simulated firmware; the data belongs at `flash_offset`.
Bytes Pfat(const Bytes& data, UINT32 block_size, UINT32 flash_offset = 0);
Bytes WithPfatSum(Bytes image);

// A record with a data offset and a data size; `name` stands between its header and its data.
Bytes PackRecord(std::string_view signature, const Bytes& data, std::string_view name = "");
Bytes ImageList(UINT8 count, std::string_view default_name);
Bytes Resource(std::string_view name, const Bytes& data);

Bytes MarkedFileName();
// 48 bytes, of which the header claims `size`.
Bytes FfsFile(const Bytes& name, UINT8 type = 7, UINT8 attributes = 0, UINT8 size = 43);
Bytes FirmwareVolume(const Bytes& files, UINT32 size, const Bytes& file_system = Bytes(16, 0x11));
