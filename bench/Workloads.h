// Generated benchmark inputs: messages of the shapes the component must stay fast on, built in
// memory on each run so nothing large sits in the tree. Every generator is deterministic.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// About 10 MB: multipart/mixed with a quoted-printable text part and five base64
// attachments of about 1.5 MB each, CR LF line ends.
std::string LargeMultipart();

// The same shape at about the given size: the text part and as many 1.5 MB base64
// attachments as fill it (for the save benchmarks at 1, 10 and 100 MB).
std::string MultipartOfSize(size_t bytes);

// About 5 KB of header: a dozen folded Received lines, thirty fields with encoded words and
// address lists of fifty addresses; a short text body.
std::string HeaderHeavy();

// One To field of the given number of addresses (20,000 for the workload).
std::string HugeAddressList(int addresses = 20000);

// The given number of small header fields (10,000 for the workload).
std::string ManySmallFields(int fields = 10000);

// A single text part of about the given size with bare LF line ends (1 MB for the workload).
std::string BareLfText(size_t bytes = 1 << 20);

// Message parts nested the given number of levels deep, each one message/rfc822 holding the
// next (10,000 for the workload, about 0.5 MB).
std::string DeepEmbedded(int levels = 10000);

// Building blocks, also measured on their own.
std::string PseudoRandomBytes(size_t bytes, unsigned seed);
std::string Base64Lines(const std::string& bytes);       // 76-character lines, CR LF
std::string QuotedPrintableText(size_t bytes);           // soft breaks, =XX escapes, CR LF
std::string EncodedWordLine(int index);                  // one field value with encoded words

}  // namespace bench
