// The message viewer as a user runs it: its JSON on the sample message checked against what
// Python's email package reads from the same file (decoded header texts, addresses, part
// types, and each part's exported content: bytes, or UTF-16LE for a part with a charset), the
// files --extract writes, and the report of a message that cannot be loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/ProgramRun.h"
#include "support/PythonRef.h"

using testsupport::ProgramResult;
using testsupport::PythonBytesLiteral;
using testsupport::ReadFileBytes;
using testsupport::RunProgram;
using testsupport::RunPython;
using testsupport::TempDir;

namespace {

const std::string kSample = std::string(TV_EXAMPLES_DATA_DIR) + "/sample.eml";

// Every run gets a registry file of its own (the viewer registers the component into it) and
// UTC as the local zone, since dates come back in local time.
ProgramResult RunViewer(const TempDir& dir, std::vector<std::string> args) {
  // The vector is a copy, so the options can be appended behind the caller's file name and flags
  // without changing the caller's list.
  args.push_back("--registry");
  args.push_back(dir.Path() + "/tessaravine.reg");
  return RunProgram(TV_MAILINFO_PATH, args, {{"TZ", "UTC"}});
}

// Compares the report (stdin) and the files extracted with it with Python's reading of the
// message; prints one line per difference.
std::string CompareScript(const std::string& message, const std::string& extractDir) {
  // The script walks the report and Python's parse tree together: message() compares the headers,
  // then entity() descends into the parts and calls message() again for an embedded message. Part
  // numbers are built on the way down. A body that is not multipart gets its message's prefix plus
  // 1, so the single body of a message in part 3 is 3.1. A multipart body takes the prefix itself,
  // and its children become 3.1, 3.2 and so on. Differences are collected rather than raised, so
  // one run reports as many as it can.
  return "MESSAGE = " + PythonBytesLiteral(message) + "\nEXTRACT = " +
         PythonBytesLiteral(extractDir) + ".decode()\n" + R"PY(
import email, email.utils, hashlib, json, os, sys
from datetime import timezone
from email.header import decode_header, make_header

report = json.load(sys.stdin)
problems = []

def check(what, got, want):
    if got != want:
        problems.append("%s: got %r, want %r" % (what, got, want))

def text(value):
    return str(make_header(decode_header(value))) if value else ""

def addresses(msg, name):
    return [{"name": text(n), "address": a}
            for n, a in email.utils.getaddresses(msg.get_all(name, []))]

def number(prefix, index):
    return str(index) if not prefix else "%s.%d" % (prefix, index)

def exported(part):
    data = part.get_payload(decode=True)
    charset = part.get_content_charset()
    return data.decode(charset).encode("utf-16-le") if charset else data

# The component keeps the line end before a delimiter (and the loader's end line) in a
# part's content where Python gives it to the delimiter: texts compare without trailing
# line ends.
def trimmed(data, wide):
    if wide:
        return data.decode("utf-16-le").rstrip("\r\n")
    return data.rstrip(b"\r\n")

def check_bytes(where, rep, data):
    check(where + " size", rep["size"], len(data))
    check(where + " sha256", rep["sha256"], hashlib.sha256(data).hexdigest())

def extracted(where, name):
    path = os.path.join(EXTRACT, name)
    if not os.path.isfile(path):
        problems.append(where + ": no file " + name)
        return None
    return open(path, "rb").read()

def message(msg, rep, prefix):
    where = "message " + (prefix or "top")
    check(where + " subject", rep["subject"], text(msg["Subject"]))
    for name in ("from", "to", "cc"):
        check(where + " " + name, rep[name], addresses(msg, name))
    date = msg["Date"]
    want = (email.utils.parsedate_to_datetime(date).astimezone(timezone.utc)
            .replace(tzinfo=None).isoformat()) if date else None
    check(where + " date", rep["date"], want)
    check(where + " message_id", rep["message_id"], msg["Message-ID"])
    entity(msg, rep["body"], number(prefix, 1) if msg.get_content_maintype() != "multipart"
           else prefix)

def entity(part, rep, name):
    where = "part " + (name or "root")
    check(where + " type", rep["type"], part.get_content_type())
    encoding = part.get("Content-Transfer-Encoding")
    check(where + " encoding", rep["encoding"], encoding.lower() if encoding else None)
    check(where + " charset", rep["charset"], part.get_param("charset"))
    check(where + " filename", rep["filename"], part.get_filename())
    if part.get_content_maintype() == "multipart":
        check(where + " number", rep.get("part"), name or None)
        children = part.get_payload()
        check(where + " parts", len(rep.get("parts", [])), len(children))
        for i, (child, childRep) in enumerate(zip(children, rep.get("parts", []))):
            entity(child, childRep, number(name, i + 1))
        return
    check(where + " number", rep.get("part"), name)
    if part.get_content_type() == "message/rfc822":
        data = extracted(where, name)
        if data is not None:
            check_bytes(where, rep, data)
            check(where + " extracted subject", email.message_from_bytes(data)["Subject"],
                  part.get_payload(0)["Subject"])
        message(part.get_payload(0), rep["message"], name)
        return
    data = extracted(where, name)
    if data is None:
        return
    check_bytes(where, rep, data)
    want = exported(part)
    if part.get("Content-Transfer-Encoding", "").lower() == "base64":
        check(where + " content", data, want)
    else:
        wide = part.get_content_charset() is not None
        check(where + " content", trimmed(data, wide), trimmed(want, wide))

message(email.message_from_bytes(MESSAGE), report, "")
print("\n".join(problems))
)PY";
}

TEST(ExamplesMailinfo, ReportAndExtractedPartsMatchPythonsReading) {
  TempDir dir;
  std::string out = dir.Path() + "/parts";
  ProgramResult run = RunViewer(dir, {kSample, "--extract", out});
  // The comparison parses the output as JSON, so there is no point in going on after a failed run.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Python gets the message bytes inside the script and the viewer's report on stdin, while it
  // opens the extracted files itself. They must therefore still be in place at this point.
  std::string problems = RunPython(CompareScript(ReadFileBytes(kSample), out), run.out);
  // With no differences the script prints an empty join, which still ends in a newline, so a lone
  // "\n" means success and an empty string would not.
  EXPECT_EQ(problems, "\n") << run.out;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives its entries in no particular order, so they are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  // The exact list also catches surplus files, which the script would not notice. The multipart
  // root has no number and no file; 3 is the embedded message as a whole and 3.1 its body.
  EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "3", "3.1"}));
  // The full bytes are compared here, line ends included, whereas the script trims trailing line
  // ends unless the part is base64. Single-byte text also shows that this part was not turned into
  // UTF-16LE.
  EXPECT_EQ(ReadFileBytes(out + "/2"), "Meeting notes\r\n- bring the slides\r\n- book the room\r\n");
  // The spots that the comparison reads through Python's own rules, spelled out once.
  for (const char* expected :
       {"\"subject\": \"Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln and the notes\"",
        "\"address\": \"carol@example.com\"", "\"date\": \"2026-12-18T10:30:00\"",
        "\"type\": \"multipart/mixed\"", "\"part\": \"3.1\"", "\"filename\": \"notes.txt\""})
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected;
  // Without --extract the report is the same.
  ProgramResult plain = RunViewer(dir, {kSample});
  EXPECT_EQ(plain.exitCode, 0);
  // Both runs use the same directory and so the same registry path, which means the second must
  // also work where the first has already registered the component.
  EXPECT_EQ(plain.out, run.out);
}

TEST(ExamplesMailinfo, NestedMultipartsAreNumberedBelowTheirParent) {
  TempDir dir;
  const std::string message = std::string(TV_TEST_DATA_DIR) + "/messages/mixed-nested.eml";
  std::string out = dir.Path() + "/parts";
  ProgramResult run = RunViewer(dir, {message, "--extract", out});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(RunPython(CompareScript(ReadFileBytes(message), out), run.out), "\n") << run.out;
  // Part 1 is itself a multipart, so its children carry the files 1.1 and 1.2, while the embedded
  // message has a file for itself, 3, and one for its body, 3.1.
  for (const char* name : {"1.1", "1.2", "2", "3", "3.1"})
    EXPECT_TRUE(std::filesystem::exists(out + "/" + name)) << name;
  // A multipart is a mere container: it is numbered in the report but gets no file.
  EXPECT_FALSE(std::filesystem::exists(out + "/1"));
}

TEST(ExamplesMailinfo, ATypeThatDoesNotParseShowsItsTypeText) {
  TempDir dir;
  std::string file = dir.Path() + "/raw.eml";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // viewer opens it. Binary mode keeps the CRLFs as written. The parameter "=broken" has no name,
  // which is what makes the type fail to parse.
  std::ofstream(file, std::ios::binary) << "Subject: raw\r\nContent-Type: text/x-odd; =broken\r\n\r\nx\r\n";
  ProgramResult run = RunViewer(dir, {file});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The viewer falls back to the text before the semicolon, and the bad header does not turn the
  // run into a failure.
  EXPECT_NE(run.out.find("\"type\": \"text/x-odd\""), std::string::npos) << run.out;
}

TEST(ExamplesMailinfo, LoadErrorsPrintTheComponentsTextAndFail) {
  TempDir dir;
  ProgramResult missing = RunViewer(dir, {dir.Path() + "/none.eml"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "mailinfo: File not found: \"" + dir.Path() + "/none.eml\"\n");
  // A UTF-8 name is the file's own name, in the error text as well.
  const std::string name = dir.Path() + "/caf\xC3\xA9.eml";
  ProgramResult accented = RunViewer(dir, {name});
  EXPECT_EQ(accented.err, "mailinfo: File not found: \"" + name + "\"\n");
  std::ofstream(name, std::ios::binary) << "Subject: accented\r\n\r\nx\r\n";
  ProgramResult found = RunViewer(dir, {name});
  EXPECT_EQ(found.exitCode, 0) << found.err;
  EXPECT_NE(found.out.find("\"subject\": \"accented\""), std::string::npos) << found.out;

  std::string garbage = dir.Path() + "/garbage.eml";
  {
    std::ofstream file(garbage, std::ios::binary);
    file << std::string("\0\1\2garbage\n\n", 12);
  }
  ProgramResult bad = RunViewer(dir, {garbage, "--extract", dir.Path() + "/parts"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err.rfind("mailinfo: parse error", 0), 0u) << bad.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/parts"));

  ProgramResult usage = RunProgram(TV_MAILINFO_PATH, {});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_NE(usage.err.find("usage: mailinfo FILE"), std::string::npos);
}

}  // namespace
