// Tests of what the parser accepts: the formset-class GUID filter, and
// damaged forms packages (truncated, zero or short lengths, opcodes past
// the end, unbalanced scopes, wrong package types) refused without harm,
// with a sweep of byte changes over a whole package under the sanitizers.
#include "engine/forms/testing/ifr_test_support.h"

namespace ifrtest {
namespace {

// The class GUIDs are VFR source text rather than EFI_GUID values, because Source places them in
// the formset before it is compiled. Two of them joined with " | " give a formset with two
// classes.
const char kPlatformSetup[] = "{0x93039971, 0x8545, 0x4B04, {0xB4, 0x5E, 0x32, 0xEB, 0x83, 0x26, 0x04, 0x0E}}";
const char kDriverHealth[] = "{0xF22FC20C, 0x8CF4, 0x45EB, {0x8E, 0x06, 0xAD, 0x4E, 0x50, 0xB9, 0x5D, 0xD3}}";
const char kUserCredential[] = "{0x337F4407, 0x5AEE, 0x4B83, {0xB2, 0xA7, 0x4E, 0xAD, 0xCA, 0x30, 0x88, 0xCD}}";
const char kOther[] = "{0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}}";

// Pages stands apart from Status because EFI_ABORTED comes in two forms: a refused class makes no
// pages, while a driver-health formset outside SendForm still has its pages made.
struct ClassCase {
  const char* Name;
  std::string ClassGuids;
  bool SendForm;
  EFI_STATUS Status;
  bool Pages;
};

// googletest finds this overload by argument-dependent lookup and prints the case name on failure
// instead of the raw bytes of the struct.
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.Name; }

class ClassFilter : public IfrTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(ClassFilter, AcceptsOnlySetupAndDriverHealth) {
  const ClassCase& c = GetParam();
  Bytes pkg = CompileForms(Source("", "subtitle text = 4;", "", c.ClassGuids));
  ASSERT_FALSE(pkg.empty());
  gSendFormRunning = c.SendForm;
  EXPECT_EQ(Parse(pkg), c.Status);
  // The parsed flag is expected even for a refused formset, so an EFI_ABORTED result does not mean
  // that the formset is still waiting to be parsed.
  EXPECT_EQ(Parsed_, 1);
  // Two entries are the root slot plus the page of the single form. Comparing the test for two
  // with c.Pages covers both outcomes in one line.
  EXPECT_EQ(PageCount() == 2, c.Pages) << "pages made";
  if (!c.Pages) {
    EXPECT_EQ(gRootPage.LinkCount, 0u) << "a refused formset gets no root link";
    EXPECT_EQ(SetupTableListCount(gControlTable), 0u);
  }
}

// The last two cases hold the same pair of GUIDs in opposite order and expect opposite results,
// which pins the rule that the first class decides. Driver health appears once with SendForm
// running and once without, with the same pages but another status.
INSTANTIATE_TEST_SUITE_P(
    Classes, ClassFilter,
    ::testing::Values(ClassCase{"DefaultIsPlatformSetup", "", false, EFI_SUCCESS, true},
                      ClassCase{"PlatformSetup", kPlatformSetup, false, EFI_SUCCESS, true},
                      ClassCase{"DriverHealthOutsideSendFormAbortsWithPages", kDriverHealth, false, EFI_ABORTED, true},
                      ClassCase{"DriverHealthInSendForm", kDriverHealth, true, EFI_SUCCESS, true},
                      ClassCase{"UserCredentialRefused", kUserCredential, false, EFI_ABORTED, false},
                      ClassCase{"OtherRefused", kOther, false, EFI_ABORTED, false},
                      ClassCase{"FirstClassDecides", std::string(kOther) + " | " + kPlatformSetup, false, EFI_ABORTED,
                                false},
                      ClassCase{"SetupFirstAccepted", std::string(kPlatformSetup) + " | " + kOther, false, EFI_SUCCESS,
                                true}),
    [](const ::testing::TestParamInfo<ClassCase>& i) { return std::string(i.param.Name); });

using ParserInputTest = IfrTest;

TEST_F(ParserInputTest, SendFormClearsTheUnlistedFlagOfTheNamedFormset) {
  Bytes pkg = CompileForms(Source("", "subtitle text = 4;"));
  gSendFormRunning = TRUE;
  ASSERT_EQ(Parse(pkg), EFI_SUCCESS);
  EXPECT_EQ(Page(1)->Flags, 0u) << "SendForm named no formset: every setup formset shows";
  EXPECT_EQ(Page(1)->ParentPageId, 0);
  gSendFormFormsetGuid = &formstest::kTestGuid;
  // There is no reset between the two parses, so the second formset, under its own handle, is
  // appended and its form becomes page 2. The named GUID differs from the formset's, hence the
  // unlisted flag returns, but without PAGE_FLAG_ADDED_TOP.
  ASSERT_EQ(Parse(pkg, kHandle + 1), EFI_SUCCESS);
  EXPECT_EQ(Page(2)->Flags, PAGE_FLAG_UNLISTED_TOP) << "another formset was named";
}

TEST_F(ParserInputTest, AddedFormsetsHangUnderTheGuiParentPage) {
  gAddedFormsetParentPage = 6;
  ASSERT_EQ(Parse(CompileForms(Source("", "subtitle text = 4;"))), EFI_SUCCESS);
  // Page 6 does not exist in this test: the parent number is taken over from the global as it
  // stands.
  EXPECT_EQ(Page(1)->ParentPageId, 6);
  EXPECT_EQ(Page(1)->Flags, PAGE_FLAG_UNLISTED_TOP | PAGE_FLAG_ADDED_TOP);
}

TEST_F(ParserInputTest, FormsetOfTheDatabaseKeepsItsTitleAndFlags) {
  EFI_GUID guids[] = {kFormsetGuid};
  gDatabaseFormsetGuids = guids;
  gDatabaseFormsetGuidCount = 1;
  ASSERT_EQ(Parse(CompileForms(Source("", "subtitle text = 4;"))), EFI_SUCCESS);
  EXPECT_EQ(Page(1)->TitleStringId, 3) << "the form's own title";
  EXPECT_EQ(Page(1)->Flags, 0u);
  // Pointer and count are cleared together, because the array they describe ends with this
  // function.
  gDatabaseFormsetGuids = nullptr;
  gDatabaseFormsetGuidCount = 0;
}

// A package and the change that damages it.
struct Damage {
  const char* Name;
  // Edits the compiled package in place. A change that adds or removes bytes must also call
  // SetLength, since the header carries its own length.
  std::function<void(Bytes*)> Apply;
  EFI_STATUS Status;
};
void PrintTo(const Damage& d, std::ostream* os) { *os << d.Name; }

// Writes the low 24 bits of the package header, the length, and keeps the type in the top byte:
// 0x02000050 with length 3 becomes 0x02000003. The vector itself is not resized, so header and
// buffer can be made to disagree. A length of 2^24 or more would spill into the type.
void SetLength(Bytes* p, size_t length) {
  uint32_t header;
  memcpy(&header, p->data(), 4);
  header = (header & 0xFF000000u) | static_cast<uint32_t>(length);
  memcpy(p->data(), &header, 4);
}
// Offset of the first opcode `op` after the package header.
size_t FindOp(const Bytes& p, uint8_t op) {
  // The low seven bits of the second opcode byte are the length and the top bit opens a scope, so
  // 0x86 is a six-byte opcode with a scope. The walk stops at a length below 2, which would
  // otherwise keep it in place or misalign it.
  for (size_t at = 4; at + 1 < p.size() && (p[at + 1] & 0x7F) >= 2; at += p[at + 1] & 0x7F)
    if (p[at] == op) return at;
  // Zero can stand for "not found" because the search starts at offset 4.
  return 0;
}

std::vector<Damage> Damages() {
  // TruncatedInsideAnOpcode shortens just the header length, so the rest of the opcode is still in
  // the buffer and the refusal must come from the header's bound. OpcodePastTheEnd overwrites the
  // last byte, which is the length of the final END.
  return {
      {"TruncatedScopesLeftOpen", [](Bytes* p) { SetLength(p, p->size() - 4); p->resize(p->size() - 4); },
       EFI_VOLUME_CORRUPTED},
      {"TruncatedInsideAnOpcode", [](Bytes* p) { SetLength(p, FindOp(*p, EFI_IFR_FORM_OP) + 3); },
       EFI_VOLUME_CORRUPTED},
      {"ZeroLengthOpcode", [](Bytes* p) { (*p)[FindOp(*p, EFI_IFR_SUBTITLE_OP) + 1] = 0x00; }, EFI_VOLUME_CORRUPTED},
      {"ZeroLengthWithScopeBit", [](Bytes* p) { (*p)[FindOp(*p, EFI_IFR_SUBTITLE_OP) + 1] = 0x80; },
       EFI_VOLUME_CORRUPTED},
      {"LengthOfOne", [](Bytes* p) { (*p)[FindOp(*p, EFI_IFR_SUBTITLE_OP) + 1] = 0x01; }, EFI_VOLUME_CORRUPTED},
      {"OpcodePastTheEnd", [](Bytes* p) { (*p)[p->size() - 1] = 0x7F; }, EFI_VOLUME_CORRUPTED},
      {"EndWithoutScope",
       [](Bytes* p) {
         // The two bytes form one complete END. Without the SetLength below they would lie outside
         // the package and go unread.
         p->push_back(EFI_IFR_END_OP);
         p->push_back(2);
         SetLength(p, p->size());
       },
       EFI_VOLUME_CORRUPTED},
      {"ScopeNeverClosed",
       [](Bytes* p) {
         // The scope bit opens a scope that has no END of its own. The following ENDs then each
         // close one level too deep, and the formset is still open at the end of the package.
         size_t at = FindOp(*p, EFI_IFR_SUBTITLE_OP);
         (*p)[at + 1] |= 0x80;
       },
       EFI_VOLUME_CORRUPTED},
      {"HeaderShorterThanItself", [](Bytes* p) { SetLength(p, 3); }, EFI_VOLUME_CORRUPTED},
      {"NotAFormsPackage", [](Bytes* p) { (*p)[3] = EFI_HII_PACKAGE_STRINGS; }, EFI_UNSUPPORTED},
      {"FirstOpcodeIsNotFormSet", [](Bytes* p) { (*p)[4] = EFI_IFR_GUID_OP; }, EFI_VOLUME_CORRUPTED},
      {"FormMapShorterThanItsMethod",
       [](Bytes* p) {
         size_t at = FindOp(*p, EFI_IFR_FORM_OP);
         (*p)[at] = EFI_IFR_FORM_MAP_OP;  // 6 bytes: no room for a method
       },
       EFI_INVALID_PARAMETER},
  };
}

class DamagedPackage : public IfrTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedPackage, IsRefusedWithoutRecords) {
  Bytes pkg = CompileForms(Source("", "subtitle text = 4;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;"));
  ASSERT_FALSE(pkg.empty());
  GetParam().Apply(&pkg);
  EXPECT_EQ(Parse(pkg), GetParam().Status);
  // EFI_INVALID_PARAMETER is the one status here after which the tables may already be in use, so
  // that branch checks pages alone. For the others a null Base shows that no record was ever
  // stored.
  if (GetParam().Status != EFI_INVALID_PARAMETER) {
    EXPECT_EQ(gPageList.Base, nullptr);
    EXPECT_EQ(gVariableList.Base, nullptr);
    EXPECT_EQ(gControlTable.Used, 0u);
  } else {
    EXPECT_EQ(PageCount(), 0u) << "the FORM_MAP made no page";
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedPackage, ::testing::ValuesIn(Damages()),
                         [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.Name); });

TEST_F(ParserInputTest, ByteChangesAnywhereNeverEscapeThePackage) {
  Bytes good = CompileForms(Source(
      "suppressif TRUE;", "subtitle text = 4;\noneof varid = S.U16, prompt = 4, help = 5,\n"
                          " option text = 6, value = 2, flags = DEFAULT;\n default = 3, defaultstore = MANUFACTURING,\nendoneof;\n"
                          "goto 2, prompt = 4, help = 5;\n"
                          "numeric varid = S.U8, prompt = 4, help = 5, minimum = 0, maximum = 9,\n"
                          " inconsistentif prompt = 6, pushthis > 5 endif;\nendnumeric;",
      "endif;\n  form formid = 2, title = STRING_TOKEN(7);\n   text help = 5, text = 4;\n  endform;\n"));
  ASSERT_FALSE(good.empty());
  ASSERT_EQ(Parse(good), EFI_SUCCESS);
  size_t goodPages = PageCount();
  // The values aim at length bytes and opcode bytes: lengths below 2, the smallest and the largest
  // length, the same with the scope bit set, and two opcodes that change the nesting or start a
  // form.
  const uint8_t values[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0x82, 0xFF, EFI_IFR_END_OP, EFI_IFR_FORM_OP};
  size_t refused = 0;
  // The sweep starts behind the four-byte package header; damage to the header has its own cases
  // in Damages.
  for (size_t at = 4; at < good.size(); at++) {
    for (uint8_t v : values) {
      Bytes p = good;
      p[at] = v;
      // Without the reset, records of the previous round would remain and the null check on
      // gPageList.Base would say nothing about this parse.
      ResetParser();
      EFI_STATUS st = Parse(p);
      // Many single-byte changes still give a valid package, so no status is demanded per
      // position. Reads outside the package are left to the sanitizers to report.
      if (EFI_ERROR(st)) refused++;
      if (st == EFI_VOLUME_CORRUPTED) { EXPECT_EQ(gPageList.Base, nullptr) << "at " << at; }
    }
  }
  // Guards the sweep itself: if no change were refused, the loop would not be reaching the
  // parser's checks.
  EXPECT_GT(refused, 0u);
  EXPECT_EQ(goodPages, 3u);
}

}  // namespace
}  // namespace ifrtest
