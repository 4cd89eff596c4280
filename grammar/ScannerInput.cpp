// The scanner's input layer: reads, raw copy, line-end normalisation and the end line.
// A run of CRs at the end of a read is held back and judged with the next read, so where the
// stream's reads split the text never changes the tokens.
#include "grammar/ScannerInput.h"

#include <algorithm>
#include <cstring>

#include "grammar/CDecoderException.h"

void ScannerInput::Reset(ISequentialStream* input, ISequentialStream* rawCopy) {
  m_input = input;
  m_rawCopy = rawCopy;
  m_eof = input == nullptr;
  m_pending.clear();
  m_pendingPos = 0;
  m_heldCrs = 0;
  m_lastByte = '\0';
}

size_t ScannerInput::Fill(char* buffer, size_t room) {
  if (room == 0) {
    return 0;
  }
  while (m_pendingPos >= m_pending.size()) {
    m_pending.clear();
    m_pendingPos = 0;
    if (m_eof) {
      m_pending = kEndLine;
      break;
    }
    ReadMore(room);
  }
  size_t count = std::min(room, m_pending.size() - m_pendingPos);
  std::memcpy(buffer, m_pending.data() + m_pendingPos, count);
  m_pendingPos += count;
  return count;
}

void ScannerInput::ReadMore(size_t room) {
  ULONG request = static_cast<ULONG>(std::min<size_t>(room, kMaxRead));
  m_chunk.resize(request);
  ULONG got = 0;
  HRESULT hr = m_input->Read(m_chunk.data(), request, &got);
  got = std::min(got, request);
  if (got > 0 && m_rawCopy != nullptr) {
    m_rawCopy->Write(m_chunk.data(), got, nullptr);
  }
  if (FAILED(hr)) {
    m_eof = true;
    throw CDecoderException("input stream read failed");
  }
  if (got == 0) {
    m_eof = true;
    FlushHeldRun();
    return;
  }
  Normalise(m_chunk.data(), got);
}

// One stream-wide pass: a CR run before LF stays; a run after an LF vanishes; any other run
// turns into LFs. NUL bytes are dropped before anything is judged.
void ScannerInput::Normalise(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    char c = bytes[i];
    if (c == '\0') {
      continue;
    }
    if (c == '\r') {
      ++m_heldCrs;
      continue;
    }
    if (m_heldCrs > 0) {
      if (c == '\n') {
        m_pending.append(m_heldCrs, '\r');
      } else if (m_lastByte != '\n') {
        m_pending.append(m_heldCrs, '\n');
      }
      m_heldCrs = 0;
    }
    m_pending.push_back(c);
    m_lastByte = c;
  }
}

// At the end of the stream a held run has nothing after it: after an LF it stays as it is,
// anywhere else its CRs become line ends.
void ScannerInput::FlushHeldRun() {
  if (m_heldCrs == 0) {
    return;
  }
  m_pending.append(m_heldCrs, m_lastByte == '\n' ? '\r' : '\n');
  m_heldCrs = 0;
}
