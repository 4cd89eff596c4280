// The scanner's input function and its hand-written helpers. Line ends are normalised as if
// the whole input were one read: a trailing run of CRs is held back until the byte after it is
// known, so the chunking of the caller's stream never changes the tokens. Short reads are
// topped up, since the automaton rescans the unfinished token after every refill.
#include "grammar/ScannerInput.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "grammar/CDecoderException.h"
#include "grammar/IScannerSource.h"
#include "grammar/ParserInstance.h"
#include "grammar/ScannerActions.h"
#include "grammar/Scanner.h"
#include "model/CSegmentStream.h"
#include "platform/Stream.h"

namespace {
constexpr int kEndLineLength = sizeof ScannerInput::kEndLine - 1;
}  // namespace

int ScannerInput::Fill(IScannerSource* source, char* out, int room, int pending, bool inBody) {
  m_inBody = inBody;
  // Short reads are topped up to what one full read would give; a long token takes the room.
  const int target = pending >= kReadSize ? room : std::min(room, kReadSize);
  int n = 0;
  for (;;) {
    n += DrainRun(out + n, room - n);
    if (n == room) return n;
    if (m_endLinePos >= 0) return n + DrainEndLine(out + n, room - n);
    n += Normalise(out + n, room - n);
    if (n == room) return n;
    if (m_runCount > 0) continue;
    if (m_exhausted) {
      // The end line waits for a refill of its own, asked for where the scanner really is
      // at the end of the text, whatever the reads were.
      if (n > 0 || m_ended) return n;
      StartEndLine();
      continue;
    }
    if (n >= target) return n;
    ReadMore(source, room - n);
  }
}

void ScannerInput::Reset() {
  m_block.reset();
  m_blockCapacity = 0;
  m_stagedSize = 0;
  m_readTotal = 0;
  m_runBlock.reset();
  m_runBlockCapacity = m_runBlockUsed = 0;
  m_stagedPos = 0;
  m_nulAt = kNotSearched;
  m_carry = 0;
  m_carryAfterLF = false;
  m_runCount = 0;
  m_endLinePos = -1;
  m_prev = 0;
  m_last = 0;
  m_lineChars = 0;
  m_endsEmptyLine = false;
  m_exhausted = false;
  m_ended = false;
  m_keepNuls = false;
  m_headerLineBlank = true;
  m_endedInsideBodyLine = false;
}

int ScannerInput::DrainRun(char* out, int room) {
  const size_t k = std::min(m_runCount, static_cast<size_t>(room));
  std::memset(out, m_runByte, k);
  m_runCount -= k;
  for (size_t i = 0; i < k; ++i) Delivered(m_runByte);
  return static_cast<int>(k);
}

int ScannerInput::DrainEndLine(char* out, int room) {
  const int k = std::min(kEndLineLength - m_endLinePos, room);
  std::memcpy(out, kEndLine + m_endLinePos, static_cast<size_t>(k));
  m_endLinePos += k;
  if (m_endLinePos == kEndLineLength) m_endLinePos = -1;
  return k;
}

// NULs of the header vanish; a CR run followed by LF stays; one after an LF disappears; any
// other becomes LFs.
int ScannerInput::Normalise(char* out, int room) {
  int w = 0;
  while (m_stagedPos < m_stagedSize && w < room) {
    if (m_carry == 0) {
      const size_t copied = CopySpan(out + w, static_cast<size_t>(room - w));
      w += static_cast<int>(copied);
      if (copied > 0) continue;
    }
    const char c = m_block[m_stagedPos];
    if (c == '\0' && !m_keepNuls) {
      ++m_stagedPos;
      continue;
    }
    if (c == '\r') {
      if (m_carry == 0) m_carryAfterLF = m_prev == '\n';
      ++m_carry;
      ++m_stagedPos;
      continue;
    }
    if (m_carry > 0) {
      ResolveCarry(c == '\n');
      if (m_runCount > 0) return w;
    }
    out[w++] = c;
    m_prev = c;
    Delivered(c);
    ++m_stagedPos;
  }
  return w;
}

void ScannerInput::ResolveCarry(bool followedByLF) {
  if (followedByLF) {
    m_runByte = '\r';
    m_runCount = m_carry;
  } else if (!m_carryAfterLF) {
    m_runByte = '\n';
    m_runCount = m_carry;
  }
  m_carry = 0;
}

void ScannerInput::ReadMore(IScannerSource* source, int room, size_t keepFrom) {
  ULONG request = static_cast<ULONG>(std::min(room, kReadSize));
  const bool shared = m_block && m_block.use_count() > 1;
  const bool forRun = keepFrom != SIZE_MAX;
  const size_t keep = forRun ? m_stagedSize - keepFrom : 0;
  if (forRun && m_block && m_blockCapacity - m_stagedSize >= kSmallestRunRead) {
    // A run reads on after the bytes it shares and the start of the line it is taking,
    // which stay where they are; the block is filled to its end.
    request = static_cast<ULONG>(std::min<size_t>(request, m_blockCapacity - m_stagedSize));
    m_stagedPos = keepFrom;
  } else if (!forRun && m_block && !shared && m_blockCapacity >= request) {
    m_stagedSize = m_stagedPos = 0;
  } else {
    // A new block, the larger the more the parse has read, so that a run of a large body is
    // held in a few blocks and a small text in a small one.
    const size_t capacity =
        forRun ? std::max<size_t>(keep + request, RunBlockSize()) : static_cast<size_t>(kReadSize);
    std::shared_ptr<char[]> block(new char[capacity]);
    if (keep > 0) std::memcpy(block.get(), m_block.get() + keepFrom, keep);
    m_block = std::move(block);
    m_blockCapacity = capacity;
    m_stagedSize = keep;
    m_stagedPos = 0;
  }
  m_nulAt = kNotSearched;
  char* into = m_block.get() + m_stagedSize;
  IStream* input = source ? source->Input() : nullptr;
  ULONG got = 0;
  const HRESULT hr = input ? input->Read(into, request, &got) : S_FALSE;
  got = std::min(got, request);
  m_stagedSize += got;
  m_readTotal += got;
  if (got > 0 && source->DeferFields()) RawCopy(source->RawCopy(), into, got);
  if (FAILED(hr)) throw CDecoderException("input stream read failed");
  if (got == 0) EndOfInput();
}

// A raw copy that shares blocks takes a window on the bytes just read instead of a copy; the
// block is then never written again where they lie.
void ScannerInput::RawCopy(IStream* raw, const char* bytes, ULONG count) {
  if (!raw) return;
  auto* shared = dynamic_cast<CSegmentStream*>(raw);
  if (shared && shared->AppendWritten(m_block, static_cast<size_t>(bytes - m_block.get()), count))
    return;
  raw->Write(bytes, count, nullptr);
}

size_t ScannerInput::RunBlockSize() const {
  return std::clamp<size_t>(m_readTotal, 2 * kReadSize, kLargestRunBlock);
}

bool ScannerInput::CanContinueRun(IScannerSource* source) const {
  return source && m_keepNuls && m_carry == 0 && m_runCount == 0 && m_endLinePos < 0 &&
         !m_exhausted && !m_ended;
}

size_t ScannerInput::ContinueRun(IScannerSource* source, const char* partial, size_t length,
                                 bool lastLineEmpty, CSegmentStream& run) {
  PushBackPartialLine(partial, length, lastLineEmpty);
  m_inBody = true;
  size_t lines = 0;
  for (;;) {
    const char* begin = m_block.get() + m_stagedPos;
    const size_t avail = m_stagedSize - m_stagedPos;
    char* at = m_block.get() + m_stagedPos;
    lines += TakeOrdinaryLines(at, begin + PairedCRs(begin, avail));
    const size_t taken = static_cast<size_t>(at - begin);
    if (taken > 0) {
      if (!run.AppendWindow(m_block, m_stagedPos, taken)) {
        // The run is full: what it could not take stays staged.
        lines -= static_cast<size_t>(std::count(begin, begin + taken, '\n'));
        break;
      }
      DeliveredSpan(begin, taken);
      m_stagedPos += taken;
    }
    // Go on only over the start of a line cut off by the block's end, and not for ever on one.
    const size_t rest = m_stagedSize - m_stagedPos;
    if (rest > static_cast<size_t>(kReadSize) ||
        std::memchr(m_block.get() + m_stagedPos, '\n', rest))
      break;
    ReadMore(source, kReadSize, m_stagedPos);
    NoteRunBlock();
    if (m_exhausted) break;
  }
  return lines;
}

// Bytes of the scanner's buffer that were delivered after the last LF go back before the staged
// ones, as if never delivered. They and the run go on in the block the last run filled while it
// has room, so that the runs of one text fill their blocks.
void ScannerInput::PushBackPartialLine(const char* partial, size_t length, bool lastLineEmpty) {
  m_lineChars = 0;
  m_prev = m_last = '\n';
  m_endsEmptyLine = lastLineEmpty;
  const size_t rest = m_stagedSize - m_stagedPos;
  const size_t need = length + rest;
  const size_t runEnd = m_block == m_runBlock ? m_stagedSize : m_runBlockUsed;
  if (m_runBlock && m_runBlockCapacity - runEnd >= need + kSmallestRunRead) {
    // After the staged bytes, which stay (unused) where they are.
    std::memcpy(m_runBlock.get() + runEnd, partial, length);
    if (rest > 0) std::memcpy(m_runBlock.get() + runEnd + length, m_block.get() + m_stagedPos, rest);
    m_block = m_runBlock;
    m_blockCapacity = m_runBlockCapacity;
    m_stagedPos = runEnd;
    m_stagedSize = runEnd + need;
  } else {
    const size_t capacity = std::max<size_t>(need + kReadSize, RunBlockSize());
    std::shared_ptr<char[]> block(new char[capacity]);
    std::memcpy(block.get(), partial, length);
    if (rest > 0) std::memcpy(block.get() + length, m_block.get() + m_stagedPos, rest);
    m_block = std::move(block);
    m_blockCapacity = capacity;
    m_stagedSize = need;
    m_stagedPos = 0;
  }
  m_nulAt = kNotSearched;
  NoteRunBlock();
}

void ScannerInput::NoteRunBlock() {
  m_runBlock = m_block;
  m_runBlockCapacity = m_blockCapacity;
  m_runBlockUsed = m_stagedSize;
}

// A CR run at the very end stays after an LF and becomes LFs otherwise.
void ScannerInput::EndOfInput() {
  if (m_carry > 0) {
    m_runByte = m_carryAfterLF ? '\r' : '\n';
    m_runCount = m_carry;
    m_carry = 0;
  }
  m_exhausted = true;
}

// Bytes that need no normalising pass as one block; the line state is what Delivered would
// have made of them byte by byte.
size_t ScannerInput::CopySpan(char* out, size_t room) {
  const char* begin = m_block.get() + m_stagedPos;
  size_t length = std::min(m_stagedSize - m_stagedPos, room);
  if (!m_keepNuls) length = std::min(length, NextNul() - m_stagedPos);
  length = PairedCRs(begin, length);
  if (length == 0) return 0;
  std::memcpy(out, begin, length);
  m_stagedPos += length;
  DeliveredSpan(begin, length);
  return length;
}

void ScannerInput::DeliveredSpan(const char* begin, size_t length) {
  for (size_t i = 0; i < length && !m_keepNuls; ++i) HeaderByte(begin[i]);
  m_prev = m_last = begin[length - 1];
  size_t at = length;
  while (at > 0 && begin[at - 1] != '\n') --at;
  if (at == 0) {
    m_lineChars += length;
    return;
  }
  --at;  // the last LF
  // A CR in a span is the single one before an LF, and a line of it alone is empty.
  size_t lineEnd = at;
  if (lineEnd > 0 && begin[lineEnd - 1] == '\r') --lineEnd;
  m_endsEmptyLine = lineEnd == 0 ? m_lineChars == 0 : begin[lineEnd - 1] == '\n';
  m_lineChars = length - at - 1;
}

// The staged bytes are searched for a NUL once; the position holds until the bytes pass it.
size_t ScannerInput::NextNul() {
  if (m_nulAt == kNotSearched || (m_nulAt < m_stagedPos && m_nulAt != kNoNul)) {
    const char* from = m_block.get() + m_stagedPos;
    const void* nul = std::memchr(from, '\0', m_stagedSize - m_stagedPos);
    m_nulAt = nul ? static_cast<size_t>(static_cast<const char*>(nul) - m_block.get()) : kNoNul;
  }
  return m_nulAt == kNoNul ? m_stagedSize : m_nulAt;
}

// The length of the span's first part that holds no CR but the one of a CR LF pair: such a CR
// stays whatever came before it, so only other CRs need the byte-wise rules.
size_t ScannerInput::PairedCRs(const char* begin, size_t length) {
  size_t at = 0;
#if defined(__SSE2__)
  // Most lines end in CR LF: 16 bytes at a time, each CR checked against the byte after it.
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  for (; at + 17 <= length; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at));
    const unsigned cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs)));
    if (!cr) continue;
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at + 1));
    const unsigned lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(next, lfs)));
    if (const unsigned lone = cr & ~lf) return at + static_cast<size_t>(__builtin_ctz(lone));
  }
#endif
  while (at < length) {
    const void* cr = std::memchr(begin + at, '\r', length - at);
    if (!cr) return length;
    const size_t i = static_cast<size_t>(static_cast<const char*>(cr) - begin);
    if (i + 1 >= length || begin[i + 1] != '\n') return i;
    at = i + 2;
  }
  return length;
}

void ScannerInput::HeaderByte(char c) {
  if (c == '\n') {
    m_keepNuls = m_headerLineBlank;
    m_headerLineBlank = true;
  } else if (c != ' ' && c != '\t' && c != '\r') {
    m_headerLineBlank = false;
  }
}

void ScannerInput::Delivered(char c) {
  if (!m_keepNuls) HeaderByte(c);
  m_last = c;
  if (c == '\n') {
    m_endsEmptyLine = m_lineChars == 0;
    m_lineChars = 0;
  } else if (c != '\r') {
    ++m_lineChars;
  }
}

// The end line, without its leading line end when the text already ends a body line or ends
// with an empty line (which has ended any header).
void ScannerInput::StartEndLine() {
  const bool endsLine = m_last == '\n';
  m_endLinePos = endsLine && (m_inBody || m_endsEmptyLine) ? 2 : 0;
  m_endedInsideBodyLine = !endsLine && m_inBody;
  m_prev = 0;
  m_ended = true;
}

void yy_push_state(ParserInstance& instance, int sc) {
  instance.startStack.push_back(ScannerStartCondition(instance.Scanner()));
  ScannerBegin(instance.Scanner(), sc);
}

void yy_pop_state(ParserInstance& instance, const char* text) {
  if (text) yy_unput_string(instance, text);
  if (instance.startStack.empty()) return;
  ScannerBegin(instance.Scanner(), instance.startStack.back());
  instance.startStack.pop_back();
}

void yy_unput_string(ParserInstance& instance, const char* text) {
  if (!text || !*text) return;
  // Pushing back moves the buffer's bytes, and the text may be the token in that buffer.
  const std::string copy(text);
  for (auto it = copy.rbegin(); it != copy.rend(); ++it) ScannerUnput(instance.Scanner(), *it);
}

void yy_count_newlines(ParserInstance& instance, const char* text, size_t length) {
  yy_add_lines(instance, static_cast<size_t>(std::count(text, text + length, '\n')));
}

void yy_add_lines(ParserInstance& instance, size_t lines) {
  const int64_t total = static_cast<int64_t>(instance.lineNumber) +
                        static_cast<int64_t>(std::min<size_t>(lines, INT32_MAX));
  instance.lineNumber = static_cast<LONG>(std::min<int64_t>(total, INT32_MAX));
}

bool PopBoundaryUnput(ParserInstance& instance, const char* line) {
  if (!instance.boundaries.Pop()) return false;
  yy_unput_string(instance, line);
  return true;
}

void yy_reset_instance(ParserInstance& instance) {
  ScannerRestart(instance.Scanner());
  instance.input.Reset();
  instance.commentDepth = 0;
  instance.pendingBodyToken = ParserInstance::kNoBodyToken;
  instance.lineNumber = 1;
  instance.runLines = 0;
  instance.startStack.clear();
  instance.boundaries.Clear();
  instance.ClearErrorReport();
}
