// Between the decoder's input stream and the scanner's automaton: refilling the buffer with
// normalised bytes (line ends; NULs, which only the header of the text loses), the raw copy of
// every byte read, the end line supplied when the stream is exhausted, the body runs taken
// straight from the staged blocks; and the hand-written scanner helpers over an instance
// (start-condition stack, push-back of a text, line counter, per-parse reset).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Types.h"

class CSegmentStream;
class IScannerSource;
struct IStream;
class ParserInstance;

class ScannerInput {
 public:
  // Requests to the input stream are never larger.
  static constexpr int kReadSize = 8192;
  // Supplied once after the last byte of the stream; from its third byte on when the stream's
  // text ends a body line, so that the body gains no empty line (a header still gets the
  // empty line that ends it).
  static constexpr char kEndLine[] = "\r\n.\r\n";

  // The scanner's refill: writes between 1 and room bytes at out and returns their number;
  // 0 (end of input) once the end line has been supplied and scanned, so that a token that
  // swallows the end line cannot keep asking for more input for ever.
  // Reads until it has what one full read would give (short reads are topped up), or, when
  // `pending` (the bytes of the unfinished token already buffered) exceeds one read, until the
  // room is full, so that a long token is not rescanned once per read. A failed Read throws
  // CDecoderException after its bytes have gone to the raw copy. inBody: the scanner is
  // reading body lines.
  int Fill(IScannerSource* source, char* out, int room, int pending, bool inBody = false);

  // The body run's shortcut, while nothing in the staged bytes needs normalising and nothing
  // is held back: the partial line after the run's last LF (length bytes at partial, which
  // the scanner's buffer gives up) goes back to the staged bytes, and the ordinary lines from
  // there on are taken straight from the staged blocks, reading more as they run out, and
  // appended to run as windows on them. lastLineEmpty: the run's last line was empty. The
  // lines taken.
  bool CanContinueRun(IScannerSource* source) const;
  size_t ContinueRun(IScannerSource* source, const char* partial, size_t length,
                     bool lastLineEmpty, CSegmentStream& run);

  // Forgets everything of the previous parse.
  void Reset();

  // The text ended inside a body line: the end line's line end ended that line.
  bool EndedInsideABodyLine() const { return m_endedInsideBodyLine; }

 private:
  int DrainRun(char* out, int room);
  int DrainEndLine(char* out, int room);
  int Normalise(char* out, int room);
  void ResolveCarry(bool followedByLF);
  // Reads into the staged block; for a run (keepFrom given), after the staged bytes, keeping
  // those from keepFrom on.
  void ReadMore(IScannerSource* source, int room, size_t keepFrom = SIZE_MAX);
  void RawCopy(IStream* raw, const char* bytes, ULONG count);
  size_t RunBlockSize() const;
  // Remembers the staged block as the one runs go on filling.
  void NoteRunBlock();
  void PushBackPartialLine(const char* partial, size_t length, bool lastLineEmpty);
  // The line state after delivering a span as it stands.
  void DeliveredSpan(const char* begin, size_t length);
  void EndOfInput();
  void StartEndLine();
  void Delivered(char c);
  // Follows the lines of the header up to its empty line, after which NULs are content.
  void HeaderByte(char c);
  // Copies the staged bytes up to the next NUL or CR (but the CR of a CR LF pair) in one piece;
  // their count.
  size_t CopySpan(char* out, size_t room);
  // The position of the next staged NUL, or the staged size when there is none.
  size_t NextNul();
  static size_t PairedCRs(const char* begin, size_t length);

  // Bytes read but not yet normalised, and the next of them. A run may share bytes of the
  // block, which are then never written again; a run's reads go on after them.
  std::shared_ptr<char[]> m_block;
  size_t m_blockCapacity = 0;
  size_t m_stagedSize = 0;
  // The block the last run filled, and how far.
  std::shared_ptr<char[]> m_runBlock;
  size_t m_runBlockCapacity = 0;
  size_t m_runBlockUsed = 0;
  // Bytes read in this parse.
  size_t m_readTotal = 0;
  // The largest block a run reads into.
  static constexpr size_t kLargestRunBlock = 65536;
  // A run fills its block with reads down to this size before it takes a new one.
  static constexpr size_t kSmallestRunRead = 1024;
  size_t m_stagedPos = 0;
  // Where the staged bytes' next NUL is, once searched.
  static constexpr size_t kNotSearched = SIZE_MAX;
  static constexpr size_t kNoNul = SIZE_MAX - 1;
  size_t m_nulAt = kNotSearched;
  // A run of CRs at the end of what has been normalised: its fate depends on the next byte.
  size_t m_carry = 0;
  bool m_carryAfterLF = false;
  // Decided bytes (a resolved run) not yet delivered.
  char m_runByte = 0;
  size_t m_runCount = 0;
  // Next byte of the end line being supplied, or -1.
  int m_endLinePos = -1;
  // The last byte delivered from the stream (never a CR or a NUL).
  char m_prev = 0;
  // The last byte delivered, a resolved CR run included.
  char m_last = 0;
  // Bytes other than CR since the last LF delivered, and whether the line that LF ended was
  // empty.
  size_t m_lineChars = 0;
  bool m_endsEmptyLine = false;
  // The stream has given all it has.
  bool m_exhausted = false;
  // The end line has been supplied: nothing more comes.
  bool m_ended = false;
  // The scanner reads body lines (as of the current refill).
  bool m_inBody = false;
  // The empty line that ends the text's header has been delivered: NUL bytes after it belong
  // to a body (binary and 8bit content may hold them) and stay. The current header line holds
  // only blanks so far.
  bool m_keepNuls = false;
  bool m_endedInsideBodyLine = false;
  bool m_headerLineBlank = true;
};

// Saves the current start condition and enters sc.
void yy_push_state(ParserInstance& instance, int sc);
// Pushes text back (when not null), then returns to the saved start condition; with none saved
// the start condition stays.
void yy_pop_state(ParserInstance& instance, const char* text);
// Pushes a whole text back so that it is scanned next in its own order; the text is copied
// first, so it may be the current token's own text.
void yy_unput_string(ParserInstance& instance, const char* text);
// Adds the LFs of a token's text to the line counter.
void yy_count_newlines(ParserInstance& instance, const char* text, size_t length);
// Adds lines LFs to the line counter.
void yy_add_lines(ParserInstance& instance, size_t lines);
// Closes the innermost open boundary and pushes the end line back; false when none is open.
bool PopBoundaryUnput(ParserInstance& instance, const char* line);
// Prepares the instance for a new parse: scanner buffer, start condition, counters, stacks.
void yy_reset_instance(ParserInstance& instance);
