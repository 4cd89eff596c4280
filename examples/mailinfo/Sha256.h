// SHA-256 of a byte string, for the digests the viewer prints, through OpenSSL's digest
// interface (the viewer hashes every part it exports, so the digest's speed shows).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace mailinfo {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string HexDigest();

 private:
  struct Context;
  std::unique_ptr<Context> m_context;
};

std::string Sha256Hex(std::string_view bytes);

}  // namespace mailinfo
