// Files behind handles: creation modes, access, refusing what is no regular file, reads and
// writes (short ones included), seeking and sizes, sharing, deleting and attributes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Sync.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh directory of its own, and its files are made beneath it. The later checks
// that count directory entries rely on it being empty at the start.
class PlatformFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer. The string
    // holds the real path only after the call.
    std::string pattern = (fs::temp_directory_path() / "tvfileXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string PathOf(const char* name) const { return (dir / name).string(); }

  // The stream is a temporary, so it is flushed and closed at the end of its statement. When the
  // path is returned, the bytes are in the file and no descriptor of this helper stays open. The
  // name may contain a subdirectory, provided that it exists.
  std::string Make(const char* name, const std::string& content) const {
    std::string path = PathOf(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // A file that cannot be opened also gives an empty string, so tests that care about existence
  // ask for it separately.
  static std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir;
};

// The default share mode of 0 shares nothing: while such a handle is open, another open for
// reading or writing is expected to be refused.
HANDLE Open(const std::string& path, DWORD access, DWORD creation, DWORD share = 0) {
  return CreateFileA(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Makes bytes whose position can be recognised. The step of 7 visits all 26 letters before
// repeating, and i / 251 shifts the sequence by one letter every 251 bytes, so misplaced blocks
// show up. Index 0 gives 'a', 1 gives 'h', and 251 gives (1757 + 1) % 26 = 16, a 'q'. Only
// lowercase letters occur, which keeps the data distinct from fillers such as '#' and zero bytes.
std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return data;
}

}  // namespace

TEST_F(PlatformFile, CreationModes) {
  // `exists` decides whether the file is made beforehand with "old" in it. `error` is the last
  // error expected after the call, on success too: CREATE_ALWAYS and OPEN_ALWAYS succeed on an
  // existing file and still report ERROR_ALREADY_EXISTS. A null `content` means that no file may
  // exist afterwards.
  struct Row {
    DWORD creation;
    bool exists;
    bool opens;
    DWORD error;
    const char* content;  // afterwards
  } rows[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "creation " << row.creation << " exists " << row.exists);
    // A new name for each row keeps one row's file from counting as existing in the next.
    std::string name = "mode" + std::to_string(n++);
    std::string path = row.exists ? Make(name.c_str(), "old") : PathOf(name.c_str());
    // A value no row expects, so that a successful open has to set the last error itself, even to
    // ERROR_SUCCESS.
    SetLastError(12345);
    HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE, row.creation);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, row.opens);
    // Read before CloseHandle, so the code seen is the one the open left.
    if (row.opens || row.error != ERROR_SUCCESS) {
      EXPECT_EQ(GetLastError(), row.error);
    }
    if (file != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(file));
    }
    if (row.content) {
      EXPECT_EQ(Content(path), row.content);
    } else {
      EXPECT_FALSE(fs::exists(path));
    }
  }
  SetLastError(0);
  EXPECT_EQ(Open(Make("t", "keep"), GENERIC_READ, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "truncating needs write access";
  EXPECT_EQ(Content(PathOf("t")), "keep");
  // The valid creation modes run from CREATE_NEW (1) to TRUNCATE_EXISTING (5); 0 and 6 lie just
  // outside on either side.
  EXPECT_EQ(Open(PathOf("u"), GENERIC_READ, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(PathOf("u"), GENERIC_READ, 6), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
}

TEST_F(PlatformFile, AccessIsEnforcedPerHandle) {
  std::string path = Make("a", "12345");
  // Both opens share reading and writing, since each must permit the access the other one holds.
  // With the default share mode the second would fail and the access checks would never be
  // reached.
  HANDLE reader = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
  HANDLE writer = Open(path, GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  char buffer[8];
  // Starts at a nonzero value, so the zero expected below shows that a refused call resets the
  // count.
  DWORD moved = 99;
  SetLastError(0);
  EXPECT_FALSE(WriteFile(reader, "x", 1, &moved, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(moved, 0u);
  EXPECT_FALSE(ReadFile(writer, buffer, sizeof buffer, &moved, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Cutting and flushing both count as writing, so the reading handle is refused while the writing
  // one may flush.
  EXPECT_FALSE(SetEndOfFile(reader));
  EXPECT_FALSE(FlushFileBuffers(reader));
  EXPECT_TRUE(FlushFileBuffers(writer));
  CloseHandle(reader);
  CloseHandle(writer);
  EXPECT_EQ(Content(path), "12345");
}

TEST_F(PlatformFile, RefusesWhatIsNoRegularFile) {
  std::string fifo = PathOf("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir / "sub");
  std::string sub = PathOf("sub");
  // This path goes on below a regular file, which is a fault in the path and not a missing file;
  // hence ERROR_PATH_NOT_FOUND in its row.
  std::string notADirectory = Make("plain", "x") + "/below";
  // Directories are refused with ERROR_ACCESS_DENIED, FIFOs and devices with ERROR_NOT_SUPPORTED.
  // The creating modes are included because the object already exists under that name and must
  // neither be opened nor replaced.
  struct Row {
    std::string path;
    DWORD access;
    DWORD creation;
    DWORD error;
  } rows[] = {
      {sub, GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {sub, GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {sub, GENERIC_READ, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
      {fifo, GENERIC_READ, OPEN_EXISTING, ERROR_NOT_SUPPORTED},
      {fifo, GENERIC_WRITE, OPEN_EXISTING, ERROR_NOT_SUPPORTED},
      {fifo, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, ERROR_NOT_SUPPORTED},
      {"/dev/null", GENERIC_READ, OPEN_EXISTING, ERROR_NOT_SUPPORTED},
      {"/dev/zero", GENERIC_WRITE, OPEN_ALWAYS, ERROR_NOT_SUPPORTED},
      {notADirectory, GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path + " creation " + std::to_string(row.creation));
    // An open that blocked on the FIFO would never come back; it runs on a thread of its own.
    auto opened = std::async(std::launch::async, [&] {
      HANDLE file = Open(row.path, row.access, row.creation);
      // Win32 keeps the last error per thread, so it is read on the thread that made the call and
      // carried back with the handle.
      return std::make_pair(file, GetLastError());
    });
    if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Leaving the iteration would not be enough here, because the future of std::async waits for
      // its task when destroyed. Opening the FIFO for writing lets an open that waits as its
      // reader return.
      ADD_FAILURE() << "the open blocked";
      std::ofstream unblock(fifo);
      std::ifstream unblockReader(fifo);
      opened.wait();
      continue;
    }
    auto [file, error] = opened.get();
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, row.error);
  }
  // The refused opens, CREATE_ALWAYS among them, must leave both objects as they were.
  EXPECT_TRUE(fs::is_directory(sub));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(PlatformFile, ReadsAndWritesAtThePointer) {
  std::string path = PathOf("rw");
  HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string data = Pattern(10000);
  DWORD moved = 0;
  ASSERT_TRUE(WriteFile(file, data.data(), 10000, &moved, nullptr));
  EXPECT_EQ(moved, 10000u);
  // A write of no bytes accepts a null buffer and reports 0. The final comparison shows that it
  // added nothing to the file.
  EXPECT_TRUE(WriteFile(file, nullptr, 0, &moved, nullptr));
  EXPECT_EQ(moved, 0u);

  // Reads and writes share one pointer, which the write left at 10000; without this seek the first
  // read would find the end.
  ASSERT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
  // Longer than the file, so that the last 2000 characters stay '#' unless a read stores more than
  // it reports.
  std::string back(12000, '#');
  ASSERT_TRUE(ReadFile(file, back.data(), 4096, &moved, nullptr));
  EXPECT_EQ(moved, 4096u);
  // Continues at 4096, where the first read stopped. It asks for 8000 bytes but only 10000 - 4096
  // = 5904 are left.
  ASSERT_TRUE(ReadFile(file, back.data() + 4096, 8000, &moved, nullptr));
  EXPECT_EQ(moved, 10000u - 4096u) << "a read across the end gives the rest";
  EXPECT_EQ(back.substr(0, 10000), data);
  EXPECT_EQ(back.substr(10000), std::string(2000, '#')) << "nothing past the count changed";
  ASSERT_TRUE(ReadFile(file, back.data(), 10, &moved, nullptr));
  EXPECT_EQ(moved, 0u) << "a read at the end is no failure";
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(Content(path), data);
}

TEST_F(PlatformFile, ShortWriteReportsExactlyWhatReachedTheFile) {
  std::string path = PathOf("short");
  HANDLE file = Open(path, GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string data = Pattern(20000);

  // The limit and the signal action apply to the whole process, so both are saved and then put
  // back right after the one write under test.
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {}, previous{};
  // By default SIGXFSZ ends the process. Once ignored, a write beyond the limit fails with EFBIG
  // instead.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit limited = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards.
  limited.rlim_cur = 8192;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  DWORD written = 0;
  // Of the 20000 bytes only 8192 fit under the limit. The call has to report both halves of that
  // outcome: failure with the error, and the count of what was stored.
  BOOL ok = WriteFile(file, data.data(), 20000, &written, nullptr);
  // Taken before the restoring calls, so that nothing comes between the write and its error.
  DWORD error = GetLastError();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(ok);
  EXPECT_EQ(error, ERROR_FILE_TOO_LARGE);
  ASSERT_EQ(written, 8192u) << "the bytes of the short write are counted";
  EXPECT_EQ(Content(path), data.substr(0, 8192));
  // The caller can go on from there and loses nothing.
  ASSERT_TRUE(WriteFile(file, data.data() + written, 20000 - written, &written, nullptr));
  // The pointer stands at 8192 after the short write, so the remaining 11808 bytes land directly
  // behind the stored ones.
  EXPECT_EQ(written, 20000u - 8192u);
  CloseHandle(file);
  EXPECT_EQ(Content(path), data);
}

TEST_F(PlatformFile, SeekAndSize) {
  HANDLE file = Open(Make("seek", Pattern(100)), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The rows share one handle and their order matters: the FILE_CURRENT row starts from the 100
  // set by the first row, giving 100 - 10 = 90, and the last row leaves the pointer at 250 for the
  // write below. Method 3 is just past FILE_END (2). A seek to 250 in a file of 100 bytes is
  // valid.
  struct Row {
    LONG distance;
    DWORD method;
    DWORD expected;
    DWORD error;
  } rows[] = {
      {100, FILE_BEGIN, 100, ERROR_SUCCESS},
      {-10, FILE_CURRENT, 90, ERROR_SUCCESS},
      {-10, FILE_END, 90, ERROR_SUCCESS},
      {0, FILE_END, 100, ERROR_SUCCESS},
      {-101, FILE_END, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
      {5, 3, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER},
      {250, FILE_BEGIN, 250, ERROR_SUCCESS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.distance << " from " << row.method);
    // A successful seek must clear the last error, because the returned value alone cannot always
    // tell success from failure.
    SetLastError(12345);
    EXPECT_EQ(SetFilePointer(file, row.distance, nullptr, row.method), row.expected);
    EXPECT_EQ(GetLastError(), row.error);
  }
  // Past the end: a write there fills the gap with zeros.
  DWORD moved;
  ASSERT_TRUE(WriteFile(file, "!", 1, &moved, nullptr));
  // Nonzero, so the check below proves that the high half is written even when it is zero.
  DWORD high = 77;
  // One byte written at position 250 makes the size 251.
  EXPECT_EQ(GetFileSize(file, &high), 251u);
  EXPECT_EQ(high, 0u);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 251);
  // The file held bytes 0 to 99 and the write went to 250, so the gap is the 150 bytes from 100 to
  // 249.
  SetFilePointer(file, 100, nullptr, FILE_BEGIN);
  char gap[150];
  ASSERT_TRUE(ReadFile(file, gap, sizeof gap, &moved, nullptr));
  EXPECT_EQ(std::string(gap, 150), std::string(150, '\0'));

  // SetEndOfFile cuts at the current pointer, so this seek chooses the new size.
  SetFilePointer(file, 40, nullptr, FILE_BEGIN);
  ASSERT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(GetFileSize(file, nullptr), 40u);

  LARGE_INTEGER to, at;
  // Beyond 32 bits, to show that the whole 64-bit distance is used. Seeking alone writes nothing.
  to.QuadPart = 5'000'000'000LL;
  ASSERT_TRUE(SetFilePointerEx(file, to, &at, FILE_BEGIN));
  EXPECT_EQ(at.QuadPart, to.QuadPart);
  to.QuadPart = -10;
  ASSERT_TRUE(SetFilePointerEx(file, to, &at, FILE_CURRENT));
  EXPECT_EQ(at.QuadPart, 4'999'999'990LL);
  // From 4,999,999,990 this would lead to -1,000,000,010, before the start of the file.
  to.QuadPart = -6'000'000'000LL;
  EXPECT_FALSE(SetFilePointerEx(file, to, &at, FILE_CURRENT));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);

  // Without the high half, a position beyond 32 bits is refused; with it, both halves travel.
  LONG distanceHigh = 1;
  // High half 1 and low half 16 mean 4294967296 + 16 = 4294967312. The low half is returned and
  // the high half comes back through the pointer.
  EXPECT_EQ(SetFilePointer(file, 16, &distanceHigh, FILE_BEGIN), 16u);
  EXPECT_EQ(distanceHigh, 1);
  SetLastError(0);
  // Moves by nothing from that position, which does not fit in the 32-bit result when there is no
  // place for the high half.
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // With a high half given, the low half counts as unsigned: 0xFFFFFFFF with high 0 is position
  // 4294967295 and not -1. The result equals INVALID_SET_FILE_POINTER, so the success has to
  // replace the error left by the call before.
  distanceHigh = 0;
  EXPECT_EQ(SetFilePointer(file, static_cast<LONG>(0xFFFFFFFFu), &distanceHigh, FILE_BEGIN),
            0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "a real position, told apart by the last error";
  CloseHandle(file);
}

TEST_F(PlatformFile, SharingModesProtectOpenFiles) {
  std::string path = Make("shared", "original");
  // Sharing is tested in both directions: a new open must ask only for what the present handles
  // share, and must itself share the access they already have.
  HANDLE reader = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE second = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  EXPECT_NE(second, INVALID_HANDLE_VALUE) << "readers that share reading coexist";
  CloseHandle(second);

  SetLastError(0);
  // The sharing check has to come before CREATE_ALWAYS empties the file, or a refused open would
  // destroy the reader's data.
  EXPECT_EQ(Open(path, GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(Content(path), "original") << "a refused open truncates nothing";
  EXPECT_EQ(Open(path, GENERIC_READ, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE)
      << "the new open must share what the reader does";
  // Deleting counts as an access of its own; this reader shares reading only, not
  // FILE_SHARE_DELETE.
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  HANDLE query = Open(path, 0, OPEN_EXISTING, 0);
  EXPECT_NE(query, INVALID_HANDLE_VALUE) << "an open without data access takes no part";
  CloseHandle(query);
  CloseHandle(reader);

  // Succeeds now because the reader is closed: its share mode ends with its handle.
  HANDLE writer = Open(path, GENERIC_WRITE, CREATE_ALWAYS, 0);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  // The newcomer shares everything it could be asked for, but the writer shares nothing, and that
  // alone is enough to refuse it.
  EXPECT_EQ(Open(path, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE),
            INVALID_HANDLE_VALUE);
  CloseHandle(writer);

  HANDLE deletable = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_DELETE);
  EXPECT_TRUE(DeleteFileA(path.c_str()));
  CloseHandle(deletable);
  // Looked for only after the handle is closed, as under Win32 the name of a deleted file may last
  // until then.
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(PlatformFile, DeleteAndAttributes) {
  std::string path = Make("plain", "x");
  fs::create_directory(dir / "sub");
  EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(PathOf("sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("/dev/null"), FILE_ATTRIBUTE_DEVICE);
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesA(PathOf("missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // The read-only attribute is for the file and later opens; it does not take the write access
  // from the handle that creates it.
  HANDLE locked = CreateFileA(PathOf("ro").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  DWORD moved;
  EXPECT_TRUE(WriteFile(locked, "ok", 2, &moved, nullptr)) << "the creating handle may write";
  CloseHandle(locked);
  EXPECT_EQ(GetFileAttributesA(PathOf("ro").c_str()), FILE_ATTRIBUTE_READONLY);

  EXPECT_FALSE(DeleteFileA(PathOf("sub").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
  EXPECT_TRUE(DeleteFileA(path.c_str()));
  // A second deletion finds nothing and has to say so, rather than pass as already done.
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PlatformFile, DeadAndForeignHandles) {
  HANDLE closed = Open(PathOf("c"), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_TRUE(CloseHandle(closed));
  EXPECT_FALSE(CloseHandle(closed));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  // Opened after `closed` was given up. If the old value were handed out again for this file, the
  // reads through `closed` below would succeed.
  HANDLE file = Open(PathOf("d"), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  // Four kinds of bad handle must behave alike: one already closed, a live object of another type,
  // null and INVALID_HANDLE_VALUE.
  for (HANDLE handle : {closed, mutex, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    char byte;
    // Nonzero again, to show that the count is cleared even when the handle is refused.
    DWORD moved = 5;
    SetLastError(0);
    EXPECT_FALSE(ReadFile(handle, &byte, 1, &moved, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(moved, 0u);
    EXPECT_FALSE(WriteFile(handle, "x", 1, &moved, nullptr));
    EXPECT_EQ(SetFilePointer(handle, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetFileSize(handle, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEndOfFile(handle));
    EXPECT_FALSE(FlushFileBuffers(handle));
  }
  EXPECT_EQ(WaitForSingleObject(file, 0), WAIT_FAILED) << "a file is nothing to wait for";
  char byte;
  // The address of `byte` merely supplies a non-null overlapped argument; it points to no such
  // structure, so the call must refuse it without looking inside.
  EXPECT_FALSE(ReadFile(file, &byte, 1, nullptr, reinterpret_cast<LPOVERLAPPED>(&byte)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(file);
  CloseHandle(mutex);
}

// Counts direct entries only, hidden ones included and "." and ".." left out, so a forgotten
// temporary file raises the number under whatever name it has.
size_t EntriesIn(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST_F(PlatformFile, ReplacingCreatesOrReplacesWhole) {
  std::string fresh = PathOf("fresh");
  ASSERT_TRUE(ReplaceFileContentsA(fresh.c_str(), "new", 3));
  EXPECT_EQ(Content(fresh), "new");
  // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the mode expected below is 0644.
  mode_t mask = umask(0);
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask) << "a new file gets the usual mode";

  // Far longer than its replacement, so any old bytes left behind "short" would show.
  std::string old = Make("old", Pattern(5000));
  // An uncommon mode, so that it cannot be mistaken for the one a newly made file gets, such as
  // 0644.
  ASSERT_EQ(chmod(old.c_str(), 0604), 0);
  ASSERT_TRUE(ReplaceFileContentsA(old.c_str(), "short", 5));
  EXPECT_EQ(Content(old), "short");
  ASSERT_EQ(stat(old.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0604u) << "the old file's mode is kept";
  ASSERT_TRUE(ReplaceFileContentsA(old.c_str(), nullptr, 0));
  EXPECT_EQ(Content(old), "");
  EXPECT_EQ(EntriesIn(dir), 2u) << "nothing left beside the targets";
}

TEST_F(PlatformFile, ReplacingThroughSymbolicLinks) {
  fs::create_directory(dir / "real");
  std::string real = Make("real/target", "old");
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  // A relative link, and a link to that link.
  fs::create_symlink("real/target", dir / "link");
  // The chain runs from `chain` to `link` to real/target. The relative step counts from the
  // directory holding `link`, not from the working directory.
  fs::create_symlink(dir / "link", dir / "chain");
  ASSERT_TRUE(ReplaceFileContentsA(PathOf("chain").c_str(), "via links", 9));
  // Replacing the name that was passed in would turn the link into a plain file; the links must
  // survive and the file at their end must change.
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_TRUE(fs::is_symlink(dir / "chain"));
  EXPECT_EQ(Content(real), "via links");
  struct stat info {};
  ASSERT_EQ(stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The target's own directory is checked for leftovers, since that is where the content was
  // replaced.
  EXPECT_EQ(EntriesIn(dir / "real"), 1u);
  // A dangling link: the file it names is made.
  fs::create_symlink("real/later", dir / "dangling");
  ASSERT_TRUE(ReplaceFileContentsA(PathOf("dangling").c_str(), "made", 4));
  EXPECT_EQ(Content(PathOf("real/later")), "made");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  // A loop resolves to nothing.
  fs::create_symlink("loop", dir / "loop");
  EXPECT_FALSE(ReplaceFileContentsA(PathOf("loop").c_str(), "x", 1));
  EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
}

TEST_F(PlatformFile, FailedReplacingLeavesTheTargetAlone) {
  std::string target = Make("target", "old content");
  // Four unusable names: a parent that is missing, a directory, a regular file with a trailing
  // slash, and the empty path.
  struct Row {
    std::string path;
    DWORD error;
  } rows[] = {
      {PathOf("missing/target"), ERROR_PATH_NOT_FOUND},
      {dir.string(), ERROR_ACCESS_DENIED},
      {PathOf("target/"), ERROR_INVALID_NAME},
      {"", ERROR_INVALID_NAME},
  };
  std::string fifo = PathOf("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const Row& row : rows) {
    SetLastError(0);
    EXPECT_FALSE(ReplaceFileContentsA(row.path.c_str(), "new", 3)) << row.path;
    EXPECT_EQ(GetLastError(), row.error) << row.path;
  }
  EXPECT_FALSE(ReplaceFileContentsA(fifo.c_str(), "new", 3));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // A null buffer is accepted only with a length of 0, as when emptying a file.
  EXPECT_FALSE(ReplaceFileContentsA(target.c_str(), nullptr, 3));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Held open here without FILE_SHARE_DELETE, the file may not be replaced; with it, it may.
  HANDLE reader = Open(target, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  EXPECT_FALSE(ReplaceFileContentsA(target.c_str(), "new", 3));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(reader);
  EXPECT_EQ(Content(target), "old content");
  // The target and the FIFO; none of the failed attempts may leave a new file beside them.
  EXPECT_EQ(EntriesIn(dir), 2u);
  reader = Open(target, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_DELETE);
  EXPECT_TRUE(ReplaceFileContentsA(target.c_str(), "new", 3));
  // The reader goes on reading the file it opened.
  char bytes[16] = {};
  DWORD got = 0;
  // The handle refers to the file that was opened, not to its name, so the old content stays
  // readable after the name has come to mean the new file.
  EXPECT_TRUE(ReadFile(reader, bytes, sizeof bytes, &got, nullptr));
  EXPECT_EQ(std::string(bytes, got), "old content");
  CloseHandle(reader);
  EXPECT_EQ(Content(target), "new");
}

// Filled piece by piece: the target keeps its old bytes until the commit, and a replacement
// given up (or dropped) removes its new file.
TEST_F(PlatformFile, ReplacingPieceByPiece) {
  std::string target = Make("target", "old content");
  ASSERT_EQ(chmod(target.c_str(), 0604), 0);
  {
    CFileReplacement replacement;
    ASSERT_TRUE(replacement.Begin(target.c_str()));
    // The target plus the unfinished new file.
    EXPECT_EQ(EntriesIn(dir), 2u) << "the new file lies beside the target";
    ASSERT_TRUE(replacement.Write("new ", 4));
    ASSERT_TRUE(replacement.Write(nullptr, 0));
    ASSERT_TRUE(replacement.Write("text", 4));
    EXPECT_EQ(Content(target), "old content");
    ASSERT_TRUE(replacement.Commit());
    // Commit ends the replacement, so a later write is refused instead of reaching the file now in
    // place.
    EXPECT_FALSE(replacement.Write("x", 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  EXPECT_EQ(Content(target), "new text");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0604u);
  // The first pass gives up through Abort, after which Commit must fail. The second just leaves
  // the scope, so the destructor has to clean up.
  for (bool abort : {true, false}) {
    CFileReplacement replacement;
    ASSERT_TRUE(replacement.Begin(target.c_str()));
    ASSERT_TRUE(replacement.Write("lost", 4));
    if (abort) {
      replacement.Abort();
      EXPECT_FALSE(replacement.Commit());
    }
  }
  EXPECT_EQ(Content(target), "new text");
  EXPECT_EQ(EntriesIn(dir), 1u);
  CFileReplacement missing;
  EXPECT_FALSE(missing.Begin(PathOf("missing/target").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // A failed Begin leaves nothing to fill, so writing is refused as well.
  EXPECT_FALSE(missing.Write("x", 1));
}

// A write the file-size limit stops, in a child process so the limit touches nothing else.
TEST_F(PlatformFile, ReplacingStoppedByTheFileSizeLimit) {
  std::string target = Make("target", "old content");
  std::string data = Pattern(20000);
  pid_t child = fork();
  // The child leaves through _exit on each path, so it never runs the fixture's TearDown, which
  // would remove the directory the parent still checks. Its exit code tells the outcome: 90 the
  // limit could not be set, 91 the replacement succeeded, 92 it failed with another error, 0 the
  // expected failure.
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limited{8192, 8192};
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) _exit(90);
    if (ReplaceFileContentsA(target.c_str(), data.data(), 20000)) _exit(91);
    _exit(GetLastError() == ERROR_FILE_TOO_LARGE ? 0 : 92);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Being ended by a signal, as SIGXFSZ would do if it were not ignored, is no normal exit and
  // fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Content(target), "old content");
  EXPECT_EQ(EntriesIn(dir), 1u) << "the new file is removed";
}

// The texts are those of the system's errno values. Both not-found codes give the ENOENT text,
// although ENOTDIR is what maps to ERROR_PATH_NOT_FOUND, so this is no plain reversal of the
// mapping tested below. A code without a counterpart is shown by its number.
TEST(PlatformErrno, SystemTexts) {
  EXPECT_EQ(SystemErrorText(ERROR_PATH_NOT_FOUND), "No such file or directory");
  EXPECT_EQ(SystemErrorText(ERROR_FILE_NOT_FOUND), "No such file or directory");
  EXPECT_EQ(SystemErrorText(ERROR_DISK_FULL), "No space left on device");
  EXPECT_EQ(SystemErrorText(ERROR_FILE_TOO_LARGE), "File too large");
  EXPECT_EQ(SystemErrorText(ERROR_ACCESS_DENIED), "Permission denied");
  EXPECT_EQ(SystemErrorText(ERROR_WRITE_PROTECT), "Read-only file system");
  EXPECT_EQ(SystemErrorText(4242), "Unknown error 4242");
}

// Several errno values share one code: EACCES, EPERM and EISDIR become ERROR_ACCESS_DENIED, ENOSPC
// and EDQUOT become ERROR_DISK_FULL. ENOENT gives ERROR_FILE_NOT_FOUND here, so a missing parent
// directory, reported elsewhere as ERROR_PATH_NOT_FOUND, cannot be told apart from the errno value
// alone.
TEST(PlatformErrno, MapsToWin32Codes) {
  struct Row {
    int error;
    DWORD expected;
  } rows[] = {
      {0, ERROR_SUCCESS},           {ENOENT, ERROR_FILE_NOT_FOUND},
      {ENOTDIR, ERROR_PATH_NOT_FOUND}, {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED}, {ENOSPC, ERROR_DISK_FULL},
      {EDQUOT, ERROR_DISK_FULL},    {EEXIST, ERROR_FILE_EXISTS},
      {EISDIR, ERROR_ACCESS_DENIED}, {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY}, {EBADF, ERROR_INVALID_HANDLE},
      {EROFS, ERROR_WRITE_PROTECT}, {EFBIG, ERROR_FILE_TOO_LARGE},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE}, {EIO, ERROR_GEN_FAILURE},
  };
  for (const Row& row : rows) EXPECT_EQ(Win32ErrorFromErrno(row.error), row.expected) << row.error;
}
