// Tests of the NVRAM file behind the variable store: persistence across a
// reset, the on-disk layout, crash safety of the rewrite (a child process
// killed part way through), write failures, and damaged files set aside.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "emu/runtime/atomic_file.h"
#include "emu/runtime/test_support.h"
#include "emu/runtime/variable_store.h"

namespace emu {
namespace {

// Lacks the runtime bit, while BSRT below lacks the non-volatile bit, so a variable set with NVBS
// goes to the file and one set with BSRT lives in memory.
constexpr UINT32 NVBS = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 BSRT = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr EFI_GUID kVendor = {0x5E5E5E5E, 0x1234, 0x5678, {0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78}};
// Size of the whole file, volume header included. The store inside it is smaller by
// kNvramFvHeaderLength.
constexpr size_t kSize = 32 * 1024;

// Empty data goes in as size 0 with a null pointer, which is how these tests ask for a deletion.
EFI_STATUS Set(VariableStore& s, const char16_t* name, UINT32 attrs, const std::vector<uint8_t>& data) {
  return s.SetVariable(name, &kVendor, attrs, data.size(), data.empty() ? nullptr : data.data());
}

// The marker makes a comparison with an expected value fail plainly when the variable is absent,
// so no test here stores DE AD as real data.
std::vector<uint8_t> Value(const VariableStore& s, const char16_t* name) {
  std::vector<uint8_t> data;
  if (!s.Find(name, kVendor, nullptr, &data)) return {0xDE, 0xAD};  // marks "missing"
  return data;
}

class VariableFileTest : public ::testing::Test {
 protected:
  // The fault setting belongs to no store, so it would outlast a test body that an ASSERT leaves
  // early. Clearing it here keeps it from breaking the writes of the next test.
  void TearDown() override { SetAtomicWriteFaultForTest(nullptr); }
  // Uses EXPECT because gtest's ASSERT macros need a void function, and this one returns the
  // report.
  VariableStore::OpenReport OpenOk(VariableStore& s) {
    VariableStore::OpenReport r;
    EXPECT_EQ(s.Open(Path, &r), EFI_SUCCESS) << r.Error;
    return r;
  }
  // Must stay declared before Path, whose initializer calls Dir.File: members are initialized in
  // declaration order.
  testing::TempDir Dir;
  std::string Path = Dir.File("nvram.fd");
};

TEST_F(VariableFileTest, NonVolatileSurvivesResetVolatileDoesNot) {
  {
    // The inner scope destroys this store before the second one opens the same path. That stands
    // in for the reset, as the file is then the sole link between the two.
    VariableStore s(kSize);
    EXPECT_EQ(OpenOk(s).Outcome, VariableStore::OpenOutcome::Created);
    EXPECT_EQ(testing::ReadBytes(Path).size(), kSize);  // a fresh store is written at once
    ASSERT_EQ(Set(s, u"Kept", NVBS, {1, 2}), EFI_SUCCESS);
    ASSERT_EQ(Set(s, u"Gone", BSRT, {3}), EFI_SUCCESS);
    ASSERT_EQ(Set(s, u"Changed", NVBS, {4}), EFI_SUCCESS);
    ASSERT_EQ(Set(s, u"Changed", NVBS, {5, 5}), EFI_SUCCESS);
    ASSERT_EQ(Set(s, u"Deleted", NVBS, {6}), EFI_SUCCESS);
    ASSERT_EQ(Set(s, u"Deleted", 0, {}), EFI_SUCCESS);
  }
  VariableStore s(kSize);
  VariableStore::OpenReport r = OpenOk(s);
  EXPECT_EQ(r.Outcome, VariableStore::OpenOutcome::Loaded);
  // Four names were written. Gone was volatile and Deleted was removed, which leaves Kept and
  // Changed.
  EXPECT_EQ(r.Variables, 2u);
  EXPECT_EQ(Value(s, u"Kept"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(Value(s, u"Changed"), (std::vector<uint8_t>{5, 5}));
  EXPECT_FALSE(s.Find(u"Gone", kVendor, nullptr, nullptr));
  EXPECT_FALSE(s.Find(u"Deleted", kVendor, nullptr, nullptr));
  UINT32 attrs = 0;
  ASSERT_TRUE(s.Find(u"Kept", kVendor, &attrs, nullptr));
  EXPECT_EQ(attrs, NVBS);
}

TEST_F(VariableFileTest, FileIsAStandardStoreImage) {
  VariableStore s(kSize);
  OpenOk(s);
  ASSERT_EQ(Set(s, u"A", NVBS, {0x11}), EFI_SUCCESS);
  ASSERT_EQ(Set(s, u"Vol", BSRT, {0x22}), EFI_SUCCESS);
  std::vector<uint8_t> bytes = testing::ReadBytes(Path);
  NvramImage img;
  std::string error;
  // Parsing the raw bytes checks the layout itself, which reading back through a second store
  // would not show.
  ASSERT_EQ(ParseNvramImage(bytes.data(), bytes.size(), &img, &error), EFI_SUCCESS) << error;
  ASSERT_EQ(img.Variables.size(), 1u);  // volatile variables never reach the file
  EXPECT_EQ(img.Variables[0].Name, u"A");
  EXPECT_EQ(img.StoreSize, kSize - kNvramFvHeaderLength);
  EXPECT_FALSE(testing::Exists(Path + ".tmp"));
}

TEST_F(VariableFileTest, VolatileChangesDoNotRewriteTheFile) {
  VariableStore s(kSize);
  OpenOk(s);
  ASSERT_EQ(Set(s, u"A", NVBS, {1}), EFI_SUCCESS);
  struct stat before, after;
  // The baseline is taken after A is written, so a changed inode can come only from the two calls
  // that follow.
  ASSERT_EQ(stat(Path.c_str(), &before), 0);
  ASSERT_EQ(Set(s, u"Vol", BSRT, {2}), EFI_SUCCESS);
  ASSERT_EQ(Set(s, u"A", NVBS, {1}), EFI_SUCCESS);  // same value
  ASSERT_EQ(stat(Path.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);  // every rewrite renames a new file in
}

TEST_F(VariableFileTest, FailedWriteChangesNothing) {
  VariableStore s(kSize);
  OpenOk(s);
  ASSERT_EQ(Set(s, u"A", NVBS, {1}), EFI_SUCCESS);
  // Snapshot of the good file, compared below to show that three failed writes left it as it was.
  std::vector<uint8_t> onDisk = testing::ReadBytes(Path);
  AtomicWriteFault fault;
  // Far below the 32768 bytes of a full image, so each rewrite is cut off part way.
  fault.StopAfterBytes = 100;
  fault.OnStop = [] {};  // returning makes the write fail
  SetAtomicWriteFaultForTest(&fault);
  // An update, a creation and a deletion are tried in turn, since each has a different change to
  // undo in memory.
  EXPECT_EQ(Set(s, u"A", NVBS, {2}), EFI_DEVICE_ERROR);
  EXPECT_EQ(Set(s, u"B", NVBS, {3}), EFI_DEVICE_ERROR);
  EXPECT_EQ(Set(s, u"A", 0, {}), EFI_DEVICE_ERROR);
  EXPECT_NE(s.LastWriteError().find("stopped"), std::string::npos);
  // Memory must agree with the file after a failure: A keeps its old value and survives the
  // refused deletion.
  EXPECT_EQ(Value(s, u"A"), std::vector<uint8_t>{1});
  EXPECT_FALSE(s.Find(u"B", kVendor, nullptr, nullptr));
  EXPECT_EQ(testing::ReadBytes(Path), onDisk);
  EXPECT_FALSE(testing::Exists(Path + ".tmp"));
  SetAtomicWriteFaultForTest(nullptr);
  // A failed write does not spoil the store, and the same update passes once the fault is gone.
  EXPECT_EQ(Set(s, u"A", NVBS, {2}), EFI_SUCCESS);
}

// Where the writer dies, and which store the next power-on must find.
struct CrashPoint {
  const char* What;
  size_t StopAfterBytes;  // SIZE_MAX: not during the temp file
  // Picks the hook that kills the child: AfterRename when true, OnStop when false.
  bool AfterRename;
  bool ExpectNew;
};

TEST_F(VariableFileTest, CrashDuringRewriteLeavesOldOrNewStore) {
  // The rename is the switch point. Stops at 0, 17 or even kSize - 1 bytes hit the temp file and
  // must leave the old store, and just the last row may show the new one.
  const CrashPoint points[] = {
      {"before the first byte", 0, false, false},
      {"inside the volume header", 17, false, false},
      {"inside the first record", kNvramFirstRecordOffset + 30, false, false},
      {"half way", kSize / 2, false, false},
      {"one byte short", kSize - 1, false, false},
      {"after the rename", SIZE_MAX, true, true},
  };
  for (const CrashPoint& p : points) {
    SCOPED_TRACE(p.What);
    // Rows share one path, so each starts without a file. The result is ignored because the first
    // pass has nothing to remove.
    unlink(Path.c_str());
    {
      VariableStore s(kSize);
      OpenOk(s);
      ASSERT_EQ(Set(s, u"Old", NVBS, {1, 1, 1}), EFI_SUCCESS);
    }
    // The writer runs in a child so that SIGKILL can end it with no destructor or cleanup code,
    // while the parent lives on to inspect the file.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      VariableStore s(kSize);
      VariableStore::OpenReport r;
      // Opened before the fault is installed, so the fault can strike only the rewrite made by
      // SetVariable. Exit code 2 means the open failed, and 3 below means the hook never fired.
      // _exit skips the exit handlers inherited from the parent.
      if (s.Open(Path, &r) != EFI_SUCCESS) _exit(2);
      AtomicWriteFault fault;
      fault.StopAfterBytes = p.StopAfterBytes;
      if (p.AfterRename)
        fault.AfterRename = [] { raise(SIGKILL); };
      else
        fault.OnStop = [] { raise(SIGKILL); };
      SetAtomicWriteFaultForTest(&fault);
      std::vector<uint8_t> big(3000, 0x77);
      s.SetVariable(u"New", &kVendor, NVBS, big.size(), big.data());
      _exit(3);  // not reached: the hook kills the child
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A normal exit means the crash was never simulated, so the checks below would prove nothing.
    // The printed code tells which step the child reached.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    VariableStore s(kSize);
    VariableStore::OpenReport r = OpenOk(s);
    EXPECT_EQ(r.Outcome, VariableStore::OpenOutcome::Loaded) << r.Error;
    // Holds in every row, because the interrupted write adds New and does not touch Old.
    EXPECT_EQ(Value(s, u"Old"), (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(s.Find(u"New", kVendor, nullptr, nullptr), p.ExpectNew);
    EXPECT_FALSE(testing::Exists(Path + ".tmp"));  // the leftover is cleared at power-on
  }
}

// A damaged file: refused with a reason, moved aside byte for byte, and a
// fresh empty store written in its place.
struct FileDamage {
  const char* What;
  // Edits a copy of the file's bytes in place and may also resize it. The lambdas capture nothing,
  // so they convert to this plain pointer.
  void (*Apply)(std::vector<uint8_t>&);
};

TEST_F(VariableFileTest, DamagedFileIsKeptAsideAndReplaced) {
  const FileDamage cases[] = {
      {"bad signature", [](std::vector<uint8_t>& b) { b[40] = 0; }},
      {"truncated", [](std::vector<uint8_t>& b) { b.resize(kNvramFirstRecordOffset + 20); }},
      {"name size huge",
       [](std::vector<uint8_t>& b) {
         UINT32 huge = 0x7FFFFFFF;
         // memcpy is used because the field's offset in the byte vector need not be aligned for a
         // UINT32.
         memcpy(b.data() + kNvramFirstRecordOffset + offsetof(AUTHENTICATED_VARIABLE_HEADER, NameSize), &huge, 4);
       }},
      {"record past the end",
       [](std::vector<uint8_t>& b) {
         // Data as long as the whole file cannot fit behind a record that starts after the
         // headers, so the record must overrun the end.
         UINT32 big = (UINT32)b.size();
         memcpy(b.data() + kNvramFirstRecordOffset + offsetof(AUTHENTICATED_VARIABLE_HEADER, DataSize), &big, 4);
       }},
      {"random text", [](std::vector<uint8_t>& b) { b.assign({'h', 'e', 'l', 'l', 'o'}); }},
  };
  for (const FileDamage& d : cases) {
    SCOPED_TRACE(d.What);
    // A directory per case keeps one case's .corrupt files from shifting the name the next case
    // expects.
    testing::TempDir dir;
    std::string path = dir.File("nv.fd");
    {
      VariableStore s(kSize);
      VariableStore::OpenReport r;
      ASSERT_EQ(s.Open(path, &r), EFI_SUCCESS);
      ASSERT_EQ(Set(s, u"Precious", NVBS, {9, 9}), EFI_SUCCESS);
    }
    std::vector<uint8_t> bytes = testing::ReadBytes(path);
    // bytes holds the damaged content from here on and is compared with the file set aside.
    d.Apply(bytes);
    testing::WriteBytes(path, bytes);
    // An older refused file is not overwritten either.
    testing::WriteBytes(path + ".corrupt", {1, 2, 3});

    VariableStore s(kSize);
    VariableStore::OpenReport r;
    // Damage does not make Open fail. It is told through Outcome, Error and KeptAs.
    ASSERT_EQ(s.Open(path, &r), EFI_SUCCESS) << r.Error;
    EXPECT_EQ(r.Outcome, VariableStore::OpenOutcome::Recovered);
    EXPECT_NE(r.Error.find(path), std::string::npos) << r.Error;
    // The plain .corrupt name is already taken, so the next free choice carries a number.
    EXPECT_EQ(r.KeptAs, path + ".corrupt.1");
    EXPECT_EQ(testing::ReadBytes(r.KeptAs), bytes);
    EXPECT_EQ(testing::ReadBytes(path + ".corrupt"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(s.Count(), 0u);
    // Read before any Set, which shows that Open itself wrote the empty replacement.
    std::vector<uint8_t> fresh = testing::ReadBytes(path);
    NvramImage img;
    std::string error;
    EXPECT_EQ(ParseNvramImage(fresh.data(), fresh.size(), &img, &error), EFI_SUCCESS) << error;
    EXPECT_TRUE(img.Variables.empty());
  }
}

TEST_F(VariableFileTest, UnreadableFileIsLeftAlone) {
  ASSERT_EQ(mkdir(Path.c_str(), 0755), 0);  // a directory where the file should be
  VariableStore s(kSize);
  VariableStore::OpenReport r;
  // Unlike a damaged file, a path that cannot be read as a file is an error, and nothing is moved
  // aside or created.
  EXPECT_EQ(s.Open(Path, &r), EFI_DEVICE_ERROR);
  EXPECT_FALSE(r.Error.empty());
  // An empty path shows the store is not tied to a file, so the Set below succeeds without a disk
  // write.
  EXPECT_TRUE(s.Path().empty());
  // Still usable, in memory.
  EXPECT_EQ(Set(s, u"A", NVBS, {1}), EFI_SUCCESS);
  struct stat st;
  ASSERT_EQ(stat(Path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(VariableFileTest, LargerStoreInFileIsAdopted) {
  {
    VariableStore s(64 * 1024);
    OpenOk(s);
    // Two values of 20000 bytes make 40000, more than a 32768-byte store could hold, so the
    // reopening below must take its size from the file.
    ASSERT_EQ(Set(s, u"A", NVBS, std::vector<uint8_t>(20000, 1)), EFI_SUCCESS);
    ASSERT_EQ(Set(s, u"B", NVBS, std::vector<uint8_t>(20000, 2)), EFI_SUCCESS);
  }
  VariableStore s(kSize);  // smaller than what the file holds
  OpenOk(s);
  EXPECT_EQ(s.StoreSize(), 64u * 1024 - kNvramFvHeaderLength);
  EXPECT_EQ(Value(s, u"B").size(), 20000u);
  ASSERT_EQ(Set(s, u"C", NVBS, {3}), EFI_SUCCESS);
  // The rewrite caused by C keeps the adopted 65536 bytes and does not shrink the file to kSize.
  EXPECT_EQ(testing::ReadBytes(Path).size(), 64u * 1024);
}

TEST_F(VariableFileTest, HeldWritesGoOutOnce) {
  VariableStore s(kSize);
  OpenOk(s);
  s.HoldWrites();
  ASSERT_EQ(Set(s, u"A", NVBS, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(s, u"B", NVBS, {2}), EFI_SUCCESS);
  {
    // A second store reads the file while the first still holds its writes. Both Set calls have
    // succeeded, yet the file shows no variables.
    VariableStore peek(kSize);
    VariableStore::OpenReport r;
    ASSERT_EQ(peek.Open(Path, &r), EFI_SUCCESS);
    EXPECT_EQ(peek.Count(), 0u);
  }
  // The held changes reach the disk here, so the result of this call is where a write failure
  // would have to show.
  EXPECT_EQ(s.ReleaseWrites(), EFI_SUCCESS);
  VariableStore after(kSize);
  OpenOk(after);
  EXPECT_EQ(after.Count(), 2u);
}

}  // namespace
}  // namespace emu
