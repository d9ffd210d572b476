// The manifest language: items and defaults, variable substitution, paths
// relative to the manifest, nested manifests, and errors that name the line.
#include "hosttools/fvbuild/manifest_parser.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/testing/test_case_dir.h"
#include "hosttools/fvbuild/guid_text.h"

namespace fvbuild {
namespace {

// Feeds manifest text to ManifestParser and checks the VolumeSpec, the input list or the error
// message that comes back. Inline text goes through ParseText with "." as its folder and "m" as
// the name in messages, while tests that need real files put them in a test case folder through
// WriteText. The parser loads data files while it parses, so those files have to exist before the
// call. The failure table makes a new parser for each case and also checks that a failed parse
// leaves the caller's VolumeSpec alone.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Four volume items share one line here and the braces of the second file sit on its own line,
// because only white space separates tokens and line ends carry no meaning.
TEST(ManifestParser, ReadsVolumeItemsAndFileOptions) {
  ManifestParser parser({});
  VolumeSpec v;
  std::string error;
  ASSERT_TRUE(parser.ParseText(R"(
      # comment line
      volume {01234567-89AB-CDEF-0123-456789ABCDEF} {
        block-size 64K   erase-polarity 0  size 0x40000  file-system ffs3
        file 00000001-0000-0000-0000-000000000001 0xC1 align 1M fixed no-checksum { RAW text "a#b" } # trailing
        file 00000002-0000-0000-0000-000000000002 MM_STANDALONE { }
      })",
                               ".", "m", &v, &error))
      << error;
  EXPECT_EQ(GuidText(v.Name), "01234567-89AB-CDEF-0123-456789ABCDEF");
  // 64K is 64 * 1024 = 0x10000, so the K suffix counts in 1024s.
  EXPECT_EQ(v.BlockSize, 0x10000u);
  EXPECT_FALSE(v.ErasePolarity);
  EXPECT_EQ(v.Size, 0x40000u);
  EXPECT_EQ(v.FileSystem, FileSystemChoice::Ffs3);
  ASSERT_EQ(v.Files.size(), 2u);
  // A file type given as a number is stored as it is, without having to match one of the type
  // names.
  EXPECT_EQ(v.Files[0].Type, 0xC1);
  EXPECT_EQ(v.Files[0].Alignment, 1u << 20);
  EXPECT_TRUE(v.Files[0].Fixed);
  EXPECT_FALSE(v.Files[0].Checksum);
  ASSERT_EQ(v.Files[0].Sections.size(), 1u);
  EXPECT_EQ(v.Files[0].Sections[0].Body, (std::vector<uint8_t>{'a', '#', 'b'}));  // # inside quotes is text
  EXPECT_EQ(v.Files[1].Type, EFI_FV_FILETYPE_MM_STANDALONE);
  // Empty braces are valid and give a file with no sections, not an error.
  EXPECT_TRUE(v.Files[1].Sections.empty());
  // The second file names no options, so it keeps the FileSpec default; no-checksum on the first
  // file must not carry over to it.
  EXPECT_TRUE(v.Files[1].Checksum);
}

TEST(ManifestParser, SubstitutesVariablesAndResolvesPathsFromTheManifest) {
  testdir::TestCaseDir caseDir;
  std::string dir = caseDir.Dir();
  WriteText(dir + "/local.bin", "local data");
  WriteText(dir + "/built.bin", "built data");
  // DATA puts the bytes into FileSpec::Data instead of a section, which is why the check on the
  // nested volume below reads Data.
  WriteText(dir + "/inner.manifest",
            "volume 22222222-0000-0000-0000-000000000000 { file 00000009-0000-0000-0000-000000000009 RAW "
            "{ DATA local.bin } }");
  // The three variables cover three positions: a whole token, the front of a path, and part of a
  // quoted string.
  WriteText(dir + "/outer.manifest",
            "volume ${NAME} {\n"
            "  file 00000001-0000-0000-0000-000000000001 DRIVER {\n"
            "    PE32 ${OUT}/built.bin\n"
            "    RAW local.bin\n"
            "    UI \"${LABEL} driver\"\n"
            "  }\n"
            "  file 00000002-0000-0000-0000-000000000002 FV_IMAGE { FV_IMAGE inner.manifest }\n"
            "}\n");
  ManifestParser parser({{"NAME", "33333333-0000-0000-0000-000000000000"}, {"OUT", dir}, {"LABEL", "Ü"}});
  VolumeSpec v;
  std::string error;
  ASSERT_TRUE(parser.ParseFile(dir + "/outer.manifest", &v, &error)) << error;
  EXPECT_EQ(GuidText(v.Name), "33333333-0000-0000-0000-000000000000");
  ASSERT_EQ(v.Files.size(), 2u);
  const auto& s = v.Files[0].Sections;
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(std::string(s[0].Body.begin(), s[0].Body.end()), "built data");
  EXPECT_EQ(std::string(s[1].Body.begin(), s[1].Body.end()), "local data");
  // The label becomes the single unit 0x00DC, stored low byte first. Eight characters and the
  // terminator make 9 units, or 18 bytes.
  std::vector<uint8_t> ui = {0xDC, 0x00, ' ', 0, 'd', 0, 'r', 0, 'i', 0, 'v', 0, 'e', 0, 'r', 0, 0, 0};
  EXPECT_EQ(s[2].Body, ui);
  ASSERT_EQ(v.Files[1].Sections.size(), 1u);
  // Volume is a shared pointer that stays null for other section kinds, so it has to be checked
  // before the next lines go through it.
  ASSERT_TRUE(v.Files[1].Sections[0].Volume);
  EXPECT_EQ(std::string(v.Files[1].Sections[0].Volume->Files[0].Data.begin(),
                        v.Files[1].Sections[0].Volume->Files[0].Data.end()),
            "local data");
  // Every input, for the depfile.
  std::vector<std::string> inputs = parser.Inputs();
  // The list keeps duplicates: outer.manifest, built.bin, local.bin, inner.manifest, and local.bin
  // again for the nested volume make five entries from four files.
  EXPECT_EQ(inputs.size(), 5u);
  EXPECT_NE(std::find(inputs.begin(), inputs.end(), dir + "/inner.manifest"), inputs.end());
  EXPECT_NE(std::find(inputs.begin(), inputs.end(), dir + "/built.bin"), inputs.end());
}

TEST(ManifestParser, ReportsErrorsWithTheirLine) {
  testdir::TestCaseDir caseDir;
  std::string dir = caseDir.Dir();
  // This manifest nests itself, so parsing it can end only through the parser's depth limit.
  WriteText(dir + "/self.manifest",
            "volume 22222222-0000-0000-0000-000000000000 { file 00000009-0000-0000-0000-000000000009 FV_IMAGE "
            "{ FV_IMAGE self.manifest } }");
  // Message is a fragment searched for in the error, so a case can leave out the rest of the text,
  // or the line number when that is not its point.
  struct Case {
    const char* Name;
    std::string Text;
    const char* Message;
  };
  const std::string head = "volume 11111111-2222-3333-4444-555555555555 {\n";
  const std::string file = "file 00000001-0000-0000-0000-000000000001 FREEFORM {\n";
  const Case cases[] = {
      {"not a volume", "file x", "m:1: expected volume"},
      {"bad volume guid", "volume 1234 {}", "m:1: \"1234\" is not a GUID"},
      {"unknown item", head + "colour blue\n}", "m:2: unknown volume item \"colour\""},
      {"bad number", head + "block-size 12Q\n}", "m:2: \"12Q\" is not a number"},
      {"polarity out of range", head + "erase-polarity 2\n}", "m:2: \"2\" is not a number up to 1"},
      {"unknown file type", head + "file 00000001-0000-0000-0000-000000000001 DRIVERS {}\n}",
       "m:2: unknown file type"},
      {"unknown section", head + file + "PE64 x\n}\n}", "m:3: unknown section \"PE64\""},
      {"unknown variable", head + file + "RAW ${NOPE}/x\n}\n}", "m:3: variable NOPE is not defined"},
      {"unreadable file", head + file + "RAW no-such-file.bin\n}\n}", "m:3: cannot read ./no-such-file.bin"},
      {"odd hex", head + file + "RAW hex 123\n}\n}", "m:3: hex data has an odd number"},
      {"data and sections", head + "file 00000001-0000-0000-0000-000000000001 RAW {\nDATA text \"a\"\nRAW text \"b\"\n}\n}",
       "m:5: a file holds either DATA or sections"},
      {"missing brace", head + file + "RAW text \"a\"\n", "missing }"},
      {"unterminated string", head + file + "UI \"open\n}\n}", "m:3: unterminated string"},
      {"text after the volume", head + "}\nvolume", "m:3: text after the volume"},
      {"depex without operands", head + file + "DEPEX\n}\n}", "m:4: DEPEX takes TRUE or protocol GUIDs"},
      {"fill too large", head + file + "RAW fill 0x80000000 0\n}\n}", "is not a number up to"},
      {"nested manifests loop", head + file + "FV_IMAGE " + dir + "/self.manifest\n}\n}", "nested deeper than 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ManifestParser parser({});
    VolumeSpec v;
    // 77 differs from the default of 0x1000, so both a partly filled result and a freshly reset
    // one would be noticed.
    v.BlockSize = 77;
    std::string error;
    EXPECT_FALSE(parser.ParseText(c.Text, ".", "m", &v, &error));
    EXPECT_NE(error.find(c.Message), std::string::npos) << error;
    EXPECT_EQ(v.BlockSize, 77u);  // untouched on failure
  }
}

}  // namespace
}  // namespace fvbuild
