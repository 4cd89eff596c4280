// SHA-256 (FIPS 180-4) of a byte string, for the digests the viewer prints: small enough to
// keep the example free of a crypto library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mailinfo {

class Sha256 {
 public:
  Sha256();
  void Update(std::string_view bytes);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const unsigned char* block);

  uint32_t m_state[8];
  unsigned char m_buffer[64];
  size_t m_buffered = 0;
  uint64_t m_length = 0;
};

std::string Sha256Hex(std::string_view bytes);

}  // namespace mailinfo
