// The buffered file stream: reads through and around the read buffer, buffered and direct
// writes in file order, seeking, refusing what is no regular file, and the write errors that
// Commit reports instead of losing them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model/CFileSystemStream.h"
#include "platform/File.h"

namespace fs = std::filesystem;

namespace {

// The term i / 251 shifts the letters by one at each multiple of 251, so the pattern does not
// repeat at the distance of a buffer block. Bytes that are 4096 apart differ by 10 or 11 letters,
// and a block read twice or put in the wrong place fails the comparison. For example, byte 250 is
// 'i' and byte 251 is 'q', where the plain step of 7 would give 'p'.
std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return data;
}

// Gives each test a fresh directory, so fixed names such as "in" and "out" cannot collide between
// tests or parallel runs.
class ModelFileStream : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and dir is
    // taken from that string only afterwards.
    std::string pattern = (fs::temp_directory_path() / "tvfsstreamXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string PathOf(const char* name) const { return (dir / name).string(); }

  // The ofstream is a temporary that closes at the end of its statement, so the bytes are in the
  // file before a test opens the path.
  std::string Make(const char* name, const std::string& content) const {
    std::string path = PathOf(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Reads through a file handle of its own, so it shows what has reached the file and not what the
  // stream under test still holds in its buffer.
  static std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The caller owns the one reference and must Release it. A failed open is recorded by EXPECT,
  // because ASSERT cannot return from a function with a result, and so callers still check for
  // null before use.
  static CFileSystemStream* OpenForRead(const std::string& path) {
    CFileSystemStream* stream = nullptr;
    EXPECT_EQ(CFileSystemStream::Open(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, &stream),
              S_OK);
    return stream;
  }

  // CREATE_ALWAYS creates the file or empties an existing one, so a test starts from length 0.
  static CFileSystemStream* OpenForWrite(const std::string& path) {
    CFileSystemStream* stream = nullptr;
    EXPECT_EQ(CFileSystemStream::Open(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, &stream),
              S_OK);
    return stream;
  }

  fs::path dir;
};

TEST_F(ModelFileStream, ReadsThroughTheBufferAndAroundIt) {
  const std::string data = Pattern(10000);
  CFileSystemStream* stream = OpenForRead(Make("in", data));
  ASSERT_NE(stream, nullptr);
  std::string got(10000, '\0');
  ULONG n = 0;
  ASSERT_EQ(stream->Read(got.data(), 10, &n), S_OK);
  EXPECT_EQ(n, 10u);
  // The rest of the first block, then 914 bytes from a refilled block.
  ASSERT_EQ(stream->Read(got.data() + 10, 5000, &n), S_OK);
  EXPECT_EQ(n, 5000u);
  // Held bytes are used up before a large read may bypass the buffer.
  ASSERT_EQ(stream->Read(got.data() + 5010, 8192, &n), S_OK);
  // The second block has 4096 - 914 = 3182 bytes left. They come first, then the 1808 bytes from
  // offset 8192 on, which makes the 4990 that remain of 10000.
  EXPECT_EQ(n, 4990u) << "end of the file is no failure";
  EXPECT_EQ(got, data);
  // Reading at the end succeeds with a count of 0, so callers have to detect the end by the count
  // and not by the result code.
  ASSERT_EQ(stream->Read(got.data(), 100, &n), S_OK);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(stream->Release(), 0u);
}

TEST_F(ModelFileStream, LargeReadsGoStraightToTheFile) {
  const std::string data = Pattern(10000);
  CFileSystemStream* stream = OpenForRead(Make("in", data));
  ASSERT_NE(stream, nullptr);
  std::string got(8192, '\0');
  ULONG n = 0;
  ASSERT_EQ(stream->Read(got.data(), 8192, &n), S_OK);
  ASSERT_EQ(n, 8192u);
  EXPECT_EQ(got, data.substr(0, 8192));
  ASSERT_EQ(stream->Read(got.data(), 8192, &n), S_OK);
  // 10000 - 8192 = 1808 bytes are left. The tail of got still holds bytes of the first read, so
  // only the first 1808 are compared below.
  ASSERT_EQ(n, 1808u);
  EXPECT_EQ(got.substr(0, 1808), data.substr(8192));
  stream->Release();
}

TEST_F(ModelFileStream, BadArgumentsAndUnsupportedOperations) {
  CFileSystemStream* stream = OpenForRead(Make("in", "abc"));
  ASSERT_NE(stream, nullptr);
  // Starts at a value no call here would return, which proves that a refused read still sets the
  // count to 0.
  ULONG n = 77;
  EXPECT_EQ(stream->Read(nullptr, 3, &n), STG_E_INVALIDPOINTER);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(stream->Write(nullptr, 3, &n), STG_E_INVALIDPOINTER);
  char c;
  EXPECT_EQ(stream->Read(&c, 0, &n), S_OK);
  STATSTG stat;
  IStream* clone = nullptr;
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), E_NOTIMPL);
  EXPECT_EQ(stream->SetSize(MakeULargeInteger(0)), E_NOTIMPL);
  EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
  EXPECT_EQ(stream->Commit(STGC_DEFAULT), S_OK) << "nothing written, nothing to force out";

  IStream* as = nullptr;
  ASSERT_EQ(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&as)), S_OK);
  // QueryInterface added a reference, so this Release leaves the one from Open.
  EXPECT_EQ(as->Release(), 1u);
  // Starts out non-null, so the check for null below shows that a failed query clears the caller's
  // pointer.
  void* other = &c;
  EXPECT_EQ(stream->QueryInterface(IID_IPersistStream, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(stream->Release(), 0u);
}

TEST_F(ModelFileStream, WritesReachTheFileInOrder) {
  const std::string data = Pattern(11010);
  const std::string path = PathOf("out");
  CFileSystemStream* stream = OpenForWrite(path);
  ASSERT_NE(stream, nullptr);
  ULONG n = 0;
  // Buffered, then a buffered write that flushes the first, then a small one flushed by a
  // direct write, then the direct write itself.
  ASSERT_EQ(stream->Write(data.data(), 3000, &n), S_OK);
  EXPECT_EQ(n, 3000u);
  ASSERT_EQ(stream->Write(data.data() + 3000, 3000, &n), S_OK);
  // The second 3000 bytes do not fit beside the first in the buffer, so the first go out and the
  // second stay held, not yet visible in the file.
  EXPECT_EQ(Content(path), data.substr(0, 3000));
  ASSERT_EQ(stream->Write(data.data() + 6000, 10, &n), S_OK);
  ASSERT_EQ(stream->Write(data.data() + 6010, 5000, &n), S_OK);
  EXPECT_EQ(n, 5000u);
  // 3000 + 3000 + 10 + 5000 = 11010 bytes are in the file without a Commit. If the direct write
  // did not flush the held 10 bytes first, they would land behind it.
  EXPECT_EQ(Content(path), data);
  // A seek by nothing keeps the write side where it was.
  ASSERT_EQ(stream->Seek(MakeLargeInteger(0), STREAM_SEEK_CUR, nullptr), S_OK);
  ASSERT_EQ(stream->Write("tail", 4, &n), S_OK);
  EXPECT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(Content(path), data + "tail");
  EXPECT_EQ(stream->Release(), 0u);
}

TEST_F(ModelFileStream, ReleaseFlushesWhatIsBuffered) {
  const std::string path = PathOf("out");
  CFileSystemStream* stream = OpenForWrite(path);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(stream->Write("hello", 5, nullptr), S_OK);
  // The open created an empty file, and the five bytes are still in the buffer. The null count
  // pointer in the write is allowed.
  EXPECT_EQ(Content(path), "");
  stream->Release();
  EXPECT_EQ(Content(path), "hello");
}

TEST_F(ModelFileStream, SeekMovesBothSidesAndDropsTheReadBuffer) {
  const std::string data = Pattern(100);
  const std::string path = Make("rw", data);
  // The open helpers ask for one direction of access only, so this test opens a read-write handle
  // itself and passes it to the constructor.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  auto* stream = new CFileSystemStream(file);
  ULARGE_INTEGER pos{};
  ASSERT_EQ(stream->Seek(MakeLargeInteger(-10), STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 90u);
  char got[10];
  ULONG n = 0;
  ASSERT_EQ(stream->Read(got, 10, &n), S_OK);
  EXPECT_EQ(std::string(got, n), data.substr(90));
  // A write at 90 (after the seek) is seen by a read only once a seek drops the stale block.
  ASSERT_EQ(stream->Write("XYZ", 3, nullptr), S_OK);
  ASSERT_EQ(stream->Seek(MakeLargeInteger(88), STREAM_SEEK_SET, &pos), S_OK);
  ASSERT_EQ(stream->Read(got, 5, &n), S_OK);
  // Bytes 88 and 89 are the old ones, and 90 to 92 are the new "XYZ".
  EXPECT_EQ(std::string(got, n), data.substr(88, 2) + "XYZ");
  stream->Release();
}

TEST_F(ModelFileStream, OpensOnlyRegularFiles) {
  const std::string fifo = PathOf("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    HRESULT expected;
  } cases[] = {
      {dir.string(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
      {fifo, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},  // and no wait for a writer
      {"/dev/null", HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
      {PathOf("missing"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    // Points at itself merely to be non-null, so that the check after Open proves a failed open
    // stores null.
    CFileSystemStream* stream = reinterpret_cast<CFileSystemStream*>(&stream);
    EXPECT_EQ(CFileSystemStream::Open(c.path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      OPEN_EXISTING, 0, &stream),
              c.expected)
        << c.path;
    EXPECT_EQ(stream, nullptr);
  }
}

TEST_F(ModelFileStream, CommitReportsTheFirstWriteError) {
  const std::string path = PathOf("limited");
  CFileSystemStream* stream = OpenForWrite(path);
  ASSERT_NE(stream, nullptr);
  const std::string data = Pattern(6000);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  // By default SIGXFSZ ends the process. With the signal ignored, the write past the limit fails
  // with an error the stream can record.
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit limited = saved;
  // Only the soft limit is lowered, since an unprivileged process could not raise the hard limit
  // again.
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // Both writes are taken into the buffer; the flush of the second one meets the limit.
  HRESULT first = stream->Write(data.data(), 3000, nullptr);
  HRESULT second = stream->Write(data.data() + 3000, 3000, nullptr);
  HRESULT commit = stream->Commit(STGC_DEFAULT);
  // The limit and the signal handler apply to the whole process, so they are restored before the
  // expectations, which may themselves write output.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_EQ(first, S_OK);
  EXPECT_EQ(second, S_OK);
  EXPECT_EQ(commit, STG_E_WRITEFAULT);
  // The first flush stored 3000 bytes, and the second got 1096 more in before it reached 4096.
  EXPECT_EQ(Content(path), data.substr(0, 4096)) << "what the file took stays";
  // Later successful writes do not hide the lost bytes.
  ASSERT_EQ(stream->Write("x", 1, nullptr), S_OK);
  EXPECT_EQ(stream->Commit(STGC_DEFAULT), STG_E_WRITEFAULT);
  stream->Release();
}

TEST_F(ModelFileStream, DirectWriteFailureIsReported) {
  const std::string path = Make("ro", "abc");
  CFileSystemStream* stream = OpenForRead(path);
  ASSERT_NE(stream, nullptr);
  const std::string data = Pattern(5000);
  ULONG n = 9;
  // 5000 bytes bypass the buffer, so the read-only handle refuses them at once and the count goes
  // from 9 to 0.
  EXPECT_EQ(stream->Write(data.data(), 5000, &n), E_FAIL);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(stream->Write("small", 5, &n), S_OK) << "taken into the buffer";
  // The buffered write could not know of the failure, so a caller that skips Commit would not
  // learn that its bytes were lost.
  EXPECT_EQ(stream->Commit(STGC_DEFAULT), STG_E_WRITEFAULT);
  stream->Release();
  EXPECT_EQ(Content(path), "abc");
}

}  // namespace
