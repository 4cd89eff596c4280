// The example host as a user runs it: registering the component and the option framework
// into a registry file of its own, and showing the sample message's decoder as a tree node
// with its menu, its options and a rename.
#include <gtest/gtest.h>

#include <string>

#include "support/ProgramRun.h"

using testsupport::ProgramResult;
using testsupport::RunProgram;
using testsupport::TempDir;

namespace {

const std::string kSample = std::string(TV_EXAMPLES_DATA_DIR) + "/sample.eml";

ProgramResult RunHost(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"--registry", dir.Path() + "/tessaravine.reg"});
  return RunProgram(TV_TVHOST_PATH, args);
}

}  // namespace

TEST(ExamplesTvhost, ListsTheComponentAndTheFrameworkClasses) {
  TempDir dir;
  ProgramResult run = RunHost(dir, {});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* progId :
       {"Tessaravine.Decoder ", "Halvernstrood.OptionCollection ", "Halvernstrood.OptionDef ",
        "Halvernstrood.OptionValue ", "Halvernstrood.OptionValueCollection "})
    EXPECT_NE(run.out.find(progId), std::string::npos) << progId;
}

TEST(ExamplesTvhost, ShowsTheMessageAsANodeAndRenamesIt) {
  TempDir dir;
  ProgramResult run = RunHost(dir, {kSample, "--rename", "Renamed by the host"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "node: email\n"
            "name: Gr\u00fc\u00dfe aus K\u00f6ln and the notes\n"
            "children: 0\n"
            "menu: 1 item(s)\n"
            "  1 Rename [Rename] Rename this mail\n"
            "options: 1\n"
            "  Subject: \"Subject\", Subject of this mail\n"
            "    1 value(s)\n"
            "renamed: Renamed by the host (1 rename event(s))\n");
}

TEST(ExamplesTvhost, ReportsAMessageItCannotLoadAndBadUsage) {
  TempDir dir;
  ProgramResult missing = RunHost(dir, {dir.Path() + "/missing.eml"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("File not found"), std::string::npos) << missing.err;
  EXPECT_EQ(RunHost(dir, {"--rename", "x"}).exitCode, 2);
  EXPECT_EQ(RunHost(dir, {"--bogus"}).exitCode, 2);
}
