// The benchmark workload generators. Plain string building with their own small encoders, so
// that the inputs do not depend on the code they measure.
#include "bench/Workloads.h"

#include <algorithm>
#include <cstdint>

namespace bench {

namespace {

// Indexed by a 6-bit value; the masks with 63 in Base64Lines keep every index in range.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kHex[] = "0123456789ABCDEF";

std::string Address(int i) {
  return "User " + std::to_string(i) + " <user" + std::to_string(i) + "@example.org>";
}

// Two addresses go on a line: item 1 follows a space, items 2, 4, 6 follow the fold. The fold must
// therefore end in a space or tab, or the next line would no longer continue the field.
std::string AddressList(int count, const char* fold) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ",";
    if (i) out += (i % 2 == 0) ? fold : " ";
    out += Address(i);
  }
  return out;
}

// Stops after the Content-Type line without the blank line that ends a header, so callers can
// append further fields.
std::string CommonHeader(const char* contentType) {
  return "From: Sender <sender@example.org>\r\n"
         "Date: Tue, 04 Mar 2025 10:15:00 +0100\r\n"
         "Message-ID: <bench.1@example.org>\r\n"
         "MIME-Version: 1.0\r\n"
         "Subject: Benchmark message\r\n"
         "Content-Type: " + std::string(contentType) + "\r\n";
}

}  // namespace

// A xorshift generator: the same seed gives the same bytes in every run. Zero would map to itself
// for good, so the + 1 gives seed 0 a start of 1.
std::string PseudoRandomBytes(size_t bytes, unsigned seed) {
  std::string out(bytes, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state & 0xff);
  }
  return out;
}

std::string Base64Lines(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 / 3 + bytes.size() / 38 + 8);
  size_t column = 0;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Without the unsigned cast, a byte from 0x80 up could sign-extend and overwrite the higher
    // bits of n.
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    size_t left = bytes.size() - i;
    if (left > 1) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (left > 2) n |= static_cast<uint8_t>(bytes[i + 2]);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    // Padding replaces the characters that have no input byte behind them: the single byte "M"
    // (0x4D) gives indexes 19 and 16, hence "TQ==".
    out += left > 1 ? kBase64[(n >> 6) & 63] : '=';
    out += left > 2 ? kBase64[n & 63] : '=';
    column += 4;
    // Column grows by 4, so it meets 76 exactly, after 57 input bytes.
    if (column == 76) {
      out += "\r\n";
      column = 0;
    }
  }
  if (column) out += "\r\n";
  return out;
}

std::string QuotedPrintableText(size_t bytes) {
  // The bytes are ISO-8859-1, matching the charset the callers declare. The first literal is split
  // because the "e" would otherwise be read as part of the hex escape.
  static const char* const kWords[] = {"Gr\xfc\xdf" "e", "aus", "der", "Stadt", "caf\xe9",
                                       "und", "=", "Ma\xdf", "text", "line"};
  std::string out;
  out.reserve(bytes + 128);
  size_t column = 0;
  for (unsigned i = 0; out.size() < bytes; ++i) {
    // 7 and 10 share no factor, so ten successive steps use all ten words.
    std::string word = kWords[(i * 7) % 10];
    std::string coded;
    for (unsigned char c : word) {
      if (c == '=' || c >= 0x80) {
        coded += '=';
        coded += kHex[c >> 4];
        coded += kHex[c & 15];
      } else {
        coded += static_cast<char>(c);
      }
    }
    coded += ' ';
    // 75 leaves room for the "=" of a soft break within 76 columns. Breaking only between coded
    // words keeps an escape such as "=FC" whole.
    if (column + coded.size() > 75) {
      out += (i % 5 == 0) ? "\r\n" : "=\r\n";
      column = 0;
    }
    out += coded;
    column += coded.size();
  }
  return out + "\r\n";
}

std::string EncodedWordLine(int index) {
  switch (index % 3) {
    case 0: return "=?iso-8859-1?Q?Gr=FC=DFe_aus_Berlin_" + std::to_string(index) + "?= plain";
    case 1: return "=?UTF-8?B?w4TDlsOcIMOkw7bDvCDDnw==?= and =?utf-8?q?caf=C3=A9?=";
    default: return "\"Quoted \\\"name\\\"\" =?us-ascii?Q?simple_words?=";
  }
}

std::string LargeMultipart() {
  // The "=_" cannot occur in the bodies: base64 has no "_", and the quoted-printable text follows
  // "=" only with hex digits or a line break.
  const char* boundary = "----=_bench_boundary_0001";
  std::string out = CommonHeader("multipart/mixed; boundary=\"----=_bench_boundary_0001\"");
  out += "\r\nThis is a multi-part message in MIME format.\r\n";
  out += std::string("--") + boundary + "\r\n"
         "Content-Type: text/plain; charset=iso-8859-1\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
  out += QuotedPrintableText(2500000);
  // 1.1 MB of bytes is about 1.5 MB of base64 lines.
  for (int i = 0; i < 5; ++i) {
    out += std::string("--") + boundary + "\r\n"
           "Content-Type: application/octet-stream; name=\"part" + std::to_string(i) + ".bin\"\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"part" + std::to_string(i) + ".bin\"\r\n\r\n";
    out += Base64Lines(PseudoRandomBytes(1100000, static_cast<unsigned>(i + 1)));
  }
  out += std::string("--") + boundary + "--\r\n";
  return out;
}

std::string MultipartOfSize(size_t bytes) {
  const char* boundary = "----=_bench_boundary_0002";
  std::string out = CommonHeader("multipart/mixed; boundary=\"----=_bench_boundary_0002\"");
  out += std::string("--") + boundary + "\r\n"
         "Content-Type: text/plain; charset=iso-8859-1\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
  // A quarter of the size is text up to the cap: 1 MB gets 262144 bytes, 100 MB gets 2500000.
  out += QuotedPrintableText(std::min<size_t>(bytes / 4, 2500000));
  for (unsigned i = 0; out.size() < bytes; ++i) {
    size_t left = bytes - out.size();
    out += std::string("--") + boundary + "\r\n"
           "Content-Type: application/octet-stream\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n";
    // Converts the remaining encoded size to raw bytes: 1000 left gives 751 bytes, or 1004
    // characters before line breaks. The last part thus reaches the target, and the result ends
    // somewhat above it.
    out += Base64Lines(PseudoRandomBytes(std::min<size_t>(1100000, left * 3 / 4 + 1), i + 7));
  }
  out += std::string("--") + boundary + "--\r\n";
  return out;
}

std::string HeaderHeavy() {
  std::string out;
  for (int i = 0; i < 12; ++i) {
    out += "Received: from relay" + std::to_string(i) + ".example.net (relay" + std::to_string(i) +
           ".example.net [192.0.2." + std::to_string(i + 1) + "])\r\n"
           "\tby mx" + std::to_string(i) + ".example.org with ESMTPS id abc" + std::to_string(i) +
           ";\r\n\tTue, 04 Mar 2025 10:" + std::to_string(10 + i) + ":00 +0100\r\n";
  }
  out += CommonHeader("text/plain; charset=utf-8");
  out += "To: " + AddressList(50, "\r\n\t") + "\r\n";
  out += "Cc: " + AddressList(50, "\r\n\t") + "\r\n";
  // Thirty fields give ten of each form in EncodedWordLine.
  for (int i = 0; i < 30; ++i)
    out += "X-Encoded-" + std::to_string(i) + ": " + EncodedWordLine(i) + "\r\n";
  return out + "\r\nShort body.\r\n";
}

std::string HugeAddressList(int addresses) {
  std::string out = CommonHeader("text/plain");
  out += "To: " + AddressList(addresses, "\r\n ") + "\r\n";
  return out + "\r\nBody.\r\n";
}

std::string ManySmallFields(int fields) {
  std::string out = CommonHeader("text/plain");
  for (int i = 0; i < fields; ++i)
    out += "X-Field-" + std::to_string(i) + ": v" + std::to_string(i) + "\r\n";
  return out + "\r\nBody.\r\n";
}

// Builds its own header because CommonHeader writes CRLF. The size counts that header and is
// passed by less than one line.
std::string BareLfText(size_t bytes) {
  std::string out = "From: Sender <sender@example.org>\nSubject: Bare LF text\n"
                    "Content-Type: text/plain; charset=us-ascii\n\n";
  out.reserve(bytes + 128);
  for (unsigned i = 0; out.size() < bytes; ++i)
    out += "Line " + std::to_string(i) + " of a long text part ending in a bare line feed.\n";
  return out;
}

// Each header's body is simply the next message, so nesting needs no closing text: 2 levels give
// "level 0", "level 1" and "leaf", and 0 gives the leaf alone.
std::string DeepEmbedded(int levels) {
  std::string out;
  for (int i = 0; i < levels; ++i)
    out += "Subject: level " + std::to_string(i) + "\r\nContent-Type: message/rfc822\r\n\r\n";
  return out + "Subject: leaf\r\n\r\nThe innermost text.\r\n";
}

}  // namespace bench
