// The velk-fvbuild command line: a two-volume image with -D substitution
// and a depfile, read back by the platform's image scanner; usage errors and
// failed builds that leave no output behind.
#include "hosttools/fvbuild/fvbuild_cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "emu/fv/image/fv_image.h"
#include "engine/core/testing/test_case_dir.h"

namespace fvbuild {
namespace {

// Runs the command in-process against files in a temporary test directory and judges it by exit
// code, log text and the files it leaves. The success case scans the written image with the
// platform's parser and then searches the depfile. The failure cases cover bad arguments, which
// return 2 before any manifest is opened, and bad manifests, which return 1 and must not disturb
// an existing image.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(FvBuildCli, BuildsAnImageOfSeveralVolumesWithADepfile) {
  testdir::TestCaseDir caseDir;
  std::string dir = caseDir.Dir();
  WriteText(dir + "/driver.bin", "driver image");
  // ${BIN} reaches the parser unexpanded and is resolved from the -D option, giving an absolute
  // path to driver.bin.
  WriteText(dir + "/a.manifest",
            "volume AAAAAAAA-0000-0000-0000-000000000000 {\n"
            "  file 00000001-0000-0000-0000-000000000001 DRIVER { PE32 ${BIN}/driver.bin }\n}\n");
  WriteText(dir + "/b.manifest",
            "volume BBBBBBBB-0000-0000-0000-000000000000 { block-size 0x800\n"
            "  file 00000002-0000-0000-0000-000000000002 RAW { DATA text \"second\" }\n}\n");
  std::string log;
  ASSERT_EQ(RunFvBuild({"-D", "BIN=" + dir, "--depfile", dir + "/out.d", "-o", dir + "/out.fd", dir + "/a.manifest",
                        dir + "/b.manifest"},
                       &log),
            0)
      << log;
  std::string fd = ReadText(dir + "/out.fd");
  std::vector<uint8_t> bytes(fd.begin(), fd.end());
  std::vector<emu::FdVolume> volumes;
  std::vector<std::string> problems;
  ASSERT_EQ(emu::ParseFirmwareImage(bytes, &volumes, &problems), EFI_SUCCESS);
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(volumes[0].Offset, 0u);
  // The first volume fills one default block of 0x1000 bytes. The second adds one block of 0x800,
  // for 0x1800 in total.
  EXPECT_EQ(volumes[1].Offset, 0x1000u);
  EXPECT_EQ(bytes.size(), 0x1800u);
  EXPECT_EQ(volumes[0].Image.Files()[0].Type, EFI_FV_FILETYPE_DRIVER);
  std::vector<uint8_t> pe;
  ASSERT_EQ(volumes[0].Image.ReadSection(volumes[0].Image.Files()[0], EFI_SECTION_PE32, 0, &pe), EFI_SUCCESS);
  EXPECT_EQ(std::string(pe.begin(), pe.end()), "driver image");

  std::string deps = ReadText(dir + "/out.d");
  // rfind with position 0 is a prefix test: the output must be the rule's target.
  EXPECT_EQ(deps.rfind(dir + "/out.fd:", 0), 0u) << deps;
  // Files named inside a manifest count as inputs, as do the manifests themselves.
  EXPECT_NE(deps.find(dir + "/driver.bin"), std::string::npos) << deps;
  EXPECT_NE(deps.find(dir + "/b.manifest"), std::string::npos) << deps;
}

TEST(FvBuildCli, RefusesBadUsage) {
  std::string log;
  EXPECT_EQ(RunFvBuild({}, &log), 2);
  EXPECT_NE(log.find("usage"), std::string::npos);
  EXPECT_EQ(RunFvBuild({"-o"}, &log), 2);
  // The manifest "m" need not exist, because the arguments are rejected first.
  EXPECT_EQ(RunFvBuild({"-D", "NOEQUALS", "-o", "x.fd", "m"}, &log), 2);
  EXPECT_EQ(RunFvBuild({"--frobnicate", "-o", "x.fd", "m"}, &log), 2);
  EXPECT_EQ(RunFvBuild({"m.manifest"}, &log), 2);  // no output
}

TEST(FvBuildCli, AFailedBuildLeavesThePreviousImage) {
  testdir::TestCaseDir caseDir;
  std::string dir = caseDir.Dir();
  WriteText(dir + "/out.fd", "previous image");
  WriteText(dir + "/bad.manifest", "volume AAAAAAAA-0000-0000-0000-000000000000 {\n  file oops\n}\n");
  std::string log;
  EXPECT_EQ(RunFvBuild({"-o", dir + "/out.fd", dir + "/bad.manifest"}, &log), 1);
  EXPECT_NE(log.find("bad.manifest:2:"), std::string::npos) << log;
  EXPECT_EQ(ReadText(dir + "/out.fd"), "previous image");
  EXPECT_FALSE(Exists(dir + "/out.fd.tmp"));
  // An unreadable manifest is a build error (1), not a usage error (2).
  EXPECT_EQ(RunFvBuild({"-o", dir + "/out.fd", dir + "/missing.manifest"}, &log), 1);
  EXPECT_NE(log.find("cannot read manifest"), std::string::npos) << log;
}

}  // namespace
}  // namespace fvbuild
