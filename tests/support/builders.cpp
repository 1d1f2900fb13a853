#include "tests/support/builders.h"

namespace {

Bytes Padded(Bytes bytes, UINTN size, UINT8 filler = 0) {
  bytes.resize(size, filler);
  return bytes;
}

// Bit by bit, where the driver uses a table.
Bytes Crc(ByteView bytes) {
  UINT32 crc = 0xFFFFFFFF;
  for (const UINT8 byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? crc >> 1 ^ 0xEDB88320 : crc >> 1;
  }
  return Le32(crc);
}

}  // namespace

Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

Bytes ToBytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string ToText(ByteView bytes) { return {bytes.begin(), bytes.end()}; }
Bytes Le16(UINT16 value) { return {static_cast<UINT8>(value), static_cast<UINT8>(value >> 8)}; }
Bytes Le32(UINT32 value) { return Le16(value) + Le16(value >> 16); }

Bytes Part(const Bytes& bytes, UINTN offset, UINTN size) {
  const ByteView part = Clip(ByteView(bytes), offset, size);
  return {part.begin(), part.end()};
}

Bytes Patched(Bytes bytes, UINTN offset, const Bytes& patch) {
  CopyBytes(Clip(ByteSpan(bytes), offset), patch);
  return bytes;
}

Bytes Noise(UINTN size, UINT32 seed) {
  Bytes noise(size);
  UINT64 state = seed;
  for (UINT8& byte : noise) {
    state = state * 6364136223846793005 + 1442695040888963407;
    byte = state >> 56 != '$' ? state >> 56 : 0;
  }
  return noise;
}

Bytes VersionTable(std::string_view version, std::string_view model) {
  return ToBytes("$KOLV$...$...$") + Padded(ToBytes(version), 24) + ToBytes("$") + Padded(ToBytes(model), 25) + ToBytes("$");
}

Bytes Image(UINTN size, UINT32 seed, std::string_view version, std::string_view model) {
  return Patched(Noise(size, seed), size / 2 + 0x100, VersionTable(version, model));
}

Bytes OneByteApart(Bytes flash, const sim::Config& config, std::string_view version) {
  Bytes image = Patched(std::move(flash), config.flash_size / 2 + 0x100, VersionTable(version, "Kestrel"));
  UINT32 start = 0;
  UINT32 index = 0;
  for (const sim::Blocks& blocks : config.blocks) {
    for (UINT16 i = 0; i < blocks.count; ++i, ++index, start += blocks.size) {
      const UINT32 offsets[] = {blocks.size - 1, 16, blocks.size - std::min(blocks.size, kBlock / 2),
                                index * 0x3F1 % blocks.size};
      const UINT32 at = start + offsets[index % std::size(offsets)];
      if (at >= image.size()) continue;
      image[at] ^= 0x5A;
      if (image[at] == '$') image[at] ^= 1;
    }
  }
  return image;
}

sim::Config SmallFlash(UINT32 block_size) {
  const auto area = [block_size](UINT8 type, UINT32 first, UINT32 count) {
    return sim::Area{type, first * block_size, count * block_size};
  };
  sim::Config config;
  config.flash_size = 16 * block_size;
  config.blocks = {{block_size, 16}};
  config.regions = {area(0, 0, 1), area(3, 1, 1), area(4, 2, 2), area(2, 4, 4), area(1, 8, 8)};
  config.protection_map = {area(2, 9, 2), area(0x16, 11, 1)};
  config.internal_map = {area(6, 10, 2), area(0x16, 11, 1)};
  config.private_map = {area(0, 14, 1)};
  return config;
}

Bytes Container(std::string_view name, const Bytes& payload) {
  return ToBytes("$_VELPAK_") + ToBytes(name) + Le32(payload.size()) + Le32(payload.size()) + payload;
}

Bytes SecureImageMarker() {
  return ToBytes("$TVM") + Bytes{0x33, 0x38, 0xA1, 0xDD, 0x42, 0xC3, 0xAE, 0x4E, 0xB5, 0xC9, 0xC2, 0xD7, 0xD6, 0x13, 0xDB, 0xB8};
}

Bytes SecurePackage(const Bytes& bios, const Bytes& ec) {
  return Padded(ToBytes("MZ Q#EFI#DRV_1.2d"), 32) + SecureImageMarker() + Container("BIOSIMG", bios) + Container("EC_IMG_", ec);
}

Bytes Kvb(const Bytes& data, bool with_bis) {
  const Bytes header = Padded(ToBytes("$KVB") + Bytes{16}, 16);
  const Bytes body = (with_bis ? Padded(ToBytes("$BIS") + Le16(40), 40) : Bytes()) + data;
  const Bytes checked = header + body + Crc(body);
  return checked + Crc(checked);
}

Bytes Pfat(const Bytes& data, UINT32 block_size, UINT32 flash_offset) {
  Bytes headers = ToBytes("$PFATHDR") + Le32(0) + Le32(data.size() / block_size) + Le32(8) + Le32(block_size) + Bytes(8);
  Bytes certificates = ToBytes("$PFATCER") + Bytes(8) + Le32(4) + Bytes(12);
  for (UINT32 at = 0; at < data.size(); at += block_size) {
    headers = headers + Le32(flash_offset + at) + Le32(block_size);
    certificates = certificates + Le32(SumOfBytes(Part(data, at, block_size)));
  }
  return WithPfatSum(data + headers + certificates);
}

Bytes WithPfatSum(Bytes image) {
  const auto certificates = FindSignature(image, ViewOf("$PFATCER"));
  if (!certificates) return image;
  image = Patched(image, *certificates + 0x14, Le32(0));
  return Patched(image, *certificates + 0x14, Le32(SumOfBytes(image)));
}

Bytes PackRecord(std::string_view signature, const Bytes& data, std::string_view name) {
  return ToBytes(signature) + Le32(0x11 + name.size() + 1) + Le32(data.size()) + ToBytes(name) + Bytes{0} + data;
}

Bytes ImageList(UINT8 count, std::string_view default_name) {
  return ToBytes("$EXT_PACK") + Le32(0) + Bytes{count} + ToBytes(default_name) + Bytes{0};
}

Bytes Resource(std::string_view name, const Bytes& data) {
  return ToBytes("$EXT_RESRC") + Le16(0x55AA) + Le32(data.size()) + Padded(ToBytes(name), 48) + data;
}

Bytes MarkedFileName() {
  return Le32(0x171F3C16) + Le16(0xF178) + Le16(0x4B6B) + Bytes{0x11, 0xD6, 0x7E, 0x2F, 0x17, 0xC0, 0x9A, 0x10};
}

Bytes FfsFile(const Bytes& name, UINT8 type, UINT8 attributes, UINT8 size) {
  Bytes header = name + Bytes{0, 0, type, attributes, size, 0, 0, 0};
  header[16] = -SumOfBytes(header);
  header[17] = 0xAA;
  header[23] = 0xF8;
  return Padded(header, 48, 0x5A);
}

Bytes FirmwareVolume(const Bytes& files, UINT32 size, const Bytes& file_system) {
  const Bytes header = Padded(Bytes(16) + file_system + Le32(size) + Le32(0) + ToBytes("_FVH") + Le32(0) + Le16(0x48), 0x48);
  UINT16 sum = 0;
  for (UINTN at = 0; at < header.size(); at += 2) sum += *Read<UINT16>(header, at);
  return Padded(Patched(header, 0x32, Le16(-sum)) + files, size, 0xFF);
}
