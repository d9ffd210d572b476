// The engine's side of drive passwords over fake drive interfaces: the
// drive table and its labels, the password bytes sent, unlock, set and
// disable, the freeze once, the status record and the prompt at POST.
#include "engine/post/hdd_security.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_slice.h"
#include "engine/post/setup_password_check.h"
#include "engine/post/testing/post_flow_test_fixture.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/disk_info.h"

namespace {

using postflowtest::Bytes;
using postflowtest::kMs;

// One fake drive: the interface first, then what the tests look at.
struct FakeDrive {
  // Of() casts the interface pointer straight back to the FakeDrive, so this member has to stay
  // first; a field placed before it would make the callbacks read and write the wrong memory.
  HDD_SECURITY_INTERFACE Interface{};
  EFI_DISK_INFO_PROTOCOL Info{};
  HDD_SECURITY_PROTOCOL Announce{1};
  UINT32 Port = 0;
  // Starts as supported only. The constructor and the callbacks add the enabled, locked and frozen
  // bits, and a matching unlock clears the locked one.
  UINT16 Status = HDD_SECURITY_SUPPORTED;
  std::string Password;  // the user password the drive holds
  std::vector<std::string> Sent;  // "unlock:TEXT", "set:TEXT", "disable:TEXT", "freeze"
  std::u16string Model;
  // The model name is reached through a chain of pointers: Interface.DeviceRecord leads to Record,
  // the 8 bytes at kHddModelEntryOffsetIde lead to Entry, and Entry[1] leads to the text of Model.
  // All of it lives inside or is owned by this object, so a drive must not be copied or moved once
  // built.
  uint64_t Entry[2] = {};
  std::vector<uint8_t> Record = std::vector<uint8_t>(0x300, 0);
  Bytes Path;
  EFI_HANDLE Handle = nullptr;

  static FakeDrive* Of(HDD_SECURITY_INTERFACE* This) { return reinterpret_cast<FakeDrive*>(This); }
  // Stops at the first zero or at the end of the password buffer, so a password without a
  // terminator is not read past its buffer.
  static std::string Text(const UINT8* p) {
    std::string s;
    for (size_t i = 0; i < HDD_PASSWORD_BUFFER_BYTES && p[i] != 0; ++i) s += (char)p[i];
    return s;
  }
  static EFI_STATUS EFIAPI GetStatus(HDD_SECURITY_INTERFACE* This, UINT16* Status) {
    *Status = Of(This)->Status;
    return EFI_SUCCESS;
  }
  // Accepts whatever comes and makes it the password later unlocks are compared with. Type is not
  // logged, so Sent cannot tell a user password from a master one.
  static EFI_STATUS EFIAPI Set(HDD_SECURITY_INTERFACE* This, UINT16 Type, UINT8* Password, UINT16) {
    Of(This)->Sent.push_back("set:" + Text(Password));
    Of(This)->Password = Text(Password);
    Of(This)->Status |= HDD_SECURITY_ENABLED;
    return EFI_SUCCESS;
  }
  // The try is logged before the comparison, so refused passwords show up in Sent too. The
  // comparison is case-sensitive and does not look at the locked bit: an unlocked drive still
  // answers whether the password matches.
  static EFI_STATUS EFIAPI Unlock(HDD_SECURITY_INTERFACE* This, UINT16 Type, UINT8* Password) {
    FakeDrive* d = Of(This);
    d->Sent.push_back("unlock:" + Text(Password));
    if (Text(Password) != d->Password) return EFI_DEVICE_ERROR;
    d->Status &= ~HDD_SECURITY_LOCKED;
    return EFI_SUCCESS;
  }
  // Neither Password nor the enabled bit changes on a match, so a test sees a disable only in Sent
  // and in the returned status.
  static EFI_STATUS EFIAPI Disable(HDD_SECURITY_INTERFACE* This, UINT16 Type, UINT8* Password) {
    Of(This)->Sent.push_back("disable:" + Text(Password));
    return Text(Password) == Of(This)->Password ? EFI_SUCCESS : EFI_DEVICE_ERROR;
  }
  // A locked drive logs the request but refuses it and gets no frozen bit; a test that wants the
  // frozen state has to unlock first.
  static EFI_STATUS EFIAPI Freeze(HDD_SECURITY_INTERFACE* This) {
    Of(This)->Sent.push_back("freeze");
    if (Of(This)->Status & HDD_SECURITY_LOCKED) return EFI_DEVICE_ERROR;
    Of(This)->Status |= HDD_SECURITY_FROZEN;
    return EFI_SUCCESS;
  }
  // This flag is what lets the master-password question through; the status record shows it as
  // FlagBit16 = 1.
  static EFI_STATUS EFIAPI Flags(HDD_SECURITY_INTERFACE* This, UINT32* Flags) {
    *Flags = HDD_PASSWORD_FLAG_MASTER_SETTABLE;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI WhichIde(EFI_DISK_INFO_PROTOCOL* This, UINT32* Channel, UINT32* Device) {
    // The Disk Info member sits right after the interface.
    FakeDrive* d = reinterpret_cast<FakeDrive*>(reinterpret_cast<uint8_t*>(This) - offsetof(FakeDrive, Info));
    *Channel = d->Port;
    *Device = 0;
    return EFI_SUCCESS;
  }

  FakeDrive(EFI_BOOT_SERVICES* Bs, UINT32 port, const std::u16string& model, const std::string& password,
            bool locked, bool announceLocked)
      : Port(port), Password(password), Model(model) {
    // Set before the protocols are installed, because the installation can run the engine's watch
    // at once and that watch must already find the drive locked.
    if (locked && announceLocked) Status |= HDD_SECURITY_LOCKED;
    Interface.GetSecurityStatus = &GetStatus;
    Interface.SetPassword = &Set;
    Interface.UnlockPassword = &Unlock;
    Interface.DisablePassword = &Disable;
    Interface.FreezeLock = &Freeze;
    Interface.GetPasswordFlags = &Flags;
    Interface.BusType = HDD_SECURITY_BUS_IDE_CHANNEL;
    Info.WhichIde = &WhichIde;
    if (!password.empty()) Status |= HDD_SECURITY_ENABLED;
    Entry[1] = (uint64_t)(uintptr_t)Model.c_str();
    uint64_t entry = (uint64_t)(uintptr_t)Entry;
    // Copied bytewise because Record is a byte buffer and the offset need not suit a 64-bit store.
    std::memcpy(&Record[kHddModelEntryOffsetIde], &entry, 8);
    Interface.DeviceRecord = Record.data();
    // The port is part of the path, which keeps drives on different ports apart: port 2 gives the
    // byte 0x12.
    Path = {1, 1, 6, 0, 0, (uint8_t)(0x10 + port), 0x7F, 0xFF, 4, 0};
    // Comes after the callbacks and the model chain are filled in, since a notified driver may
    // call them before this returns. Handle is null on entry, so a new handle is created for the
    // drive.
    Bs->InstallMultipleProtocolInterfaces(&Handle, GuidPtr(gHddSecurityInterfaceGuid), &Interface,
                                          GuidPtr(gEfiDiskInfoProtocolGuid), &Info, GuidPtr(gEfiDevicePathProtocolGuid),
                                          Path.data(), GuidPtr(gHddSecurityProtocolGuid), &Announce, nullptr);
    // Locked from now on: the announcement above found it unlocked (no prompt).
    if (locked && !announceLocked) Status |= HDD_SECURITY_LOCKED;
  }
};

class HddSecurityTest : public postflowtest::PostFlowTest {
 protected:
  void SetUp() override {
    PostFlowTest::SetUp();
    SeedBootable(1);
  }
  void TearDown() override {
    // The records hold pointers to the fake interfaces, so the table goes before the drives, and
    // both go before the base fixture is torn down.
    HddReleaseDrives();
    Drives_.clear();
    PostFlowTest::TearDown();
  }
  // A drive locked only after its announcement is not prompted for;
  // AnnounceLocked announces it locked, as at power-on.
  FakeDrive& Add(UINT32 Port, const std::u16string& Model, const std::string& Password, bool Locked,
                 bool AnnounceLocked = false) {
    // Held by pointer so that a growing vector leaves the drives where they are; the installed
    // interfaces and the references returned earlier stay valid.
    Drives_.push_back(std::make_unique<FakeDrive>(P_->bs(), Port, Model, Password, Locked, AnnounceLocked));
    return *Drives_.back();
  }
  // Copies the fetched text before freeing it; an id without a string gives an empty result.
  std::u16string StringOf(EFI_STRING_ID Id) {
    CHAR16* s = HiiFetchString(EngineHiiHandle, Id, nullptr);
    std::u16string out = s != nullptr ? std::u16string((const char16_t*)s) : u"";
    PoolFree(s);
    return out;
  }
  // Queues the keys 20 ms apart, counting on from Next_, so successive calls form one sequence.
  // Set Next_ to the current time first if the platform's clock has already advanced.
  void Type(const std::string& Keys) {
    for (char c : Keys) {
      Next_ += 20 * kMs;
      KeyAt(Next_, 0, c == '\r' ? 13 : (char16_t)c);
    }
  }
  uint64_t Next_ = 0;
  std::vector<std::unique_ptr<FakeDrive>> Drives_;
};

TEST_F(HddSecurityTest, DrivesGetLabelsFromTheirPortAndModel) {
  StartDriver();
  Add(0, u"Drive One   ", "", false);
  Add(2, u"Drive Two", "PW", false);
  ASSERT_EQ(HddEnumerateDrives(), 2);
  EXPECT_EQ(StringOf(gHddDrives[0].LabelStringId), u"P0:Drive One");
  EXPECT_EQ(StringOf(gHddDrives[1].LabelStringId), u"P2:Drive Two");
  EXPECT_EQ(StringOf(gHddDrives[0].ModelStringId), u"Drive One") << "trailing blanks removed";
  EXPECT_EQ(gHddDrives[0].Locked, 0);
  EXPECT_EQ(gHddDrives[1].Locked, 0);
  // The interface receives the addresses of the engine's globals, not their values, so it still
  // leads to the current table after a rebuild.
  EXPECT_EQ(Drives_[0]->Interface.EngineDriveCount, &gHddDriveCount);
  EXPECT_EQ(Drives_[0]->Interface.EngineDriveRecords, &gHddDrives);
  // A mark to recognise the record by: the third drive changes the set of handles and forces a
  // rebuild, and the mark has to survive it.
  gHddDrives[1].Prompted = 1;
  Add(4, u"Late", "", false);  // a drive added after POST: the known records are kept
  ASSERT_EQ(HddEnumerateDrives(), 3);
  EXPECT_EQ(gHddDrives[1].Prompted, 1);
  EXPECT_EQ(StringOf(gHddDrives[2].LabelStringId), u"P4:Late");
}

TEST_F(HddSecurityTest, PasswordsAreSentUpperCaseAndAnEmptyOneDisablesWithTheLast) {
  StartDriver();
  FakeDrive& drive = Add(0, u"Disk", "SECRET", true);
  // No enumeration is needed beforehand, as this call builds the table when there is none.
  HDD_SECURITY_DRIVE* record = HddGetDriveRecord(0);
  ASSERT_NE(record, nullptr);
  // The fake answers EFI_DEVICE_ERROR; the engine reports the refusal as EFI_ACCESS_DENIED.
  EXPECT_EQ(HddUnlockDrive(u"wrong", record, TRUE), EFI_ACCESS_DENIED);
  EXPECT_EQ(HddUnlockDrive(u"secret", record, TRUE), EFI_SUCCESS);
  EXPECT_EQ(record->Locked, 0);
  EXPECT_EQ(HddSetPassword(0, u"", TRUE), 1) << "empty: disable with the password of the last unlock";
  EXPECT_EQ(HddSetPassword(0, u"n3w", TRUE), 1);
  // Setting a password also replaces the kept one, so this disable sends N3W and no longer SECRET.
  EXPECT_EQ(HddSetPassword(0, u"", TRUE), 1);
  std::vector<std::string> want = {"unlock:WRONG", "unlock:SECRET", "disable:SECRET", "set:N3W", "disable:N3W"};
  EXPECT_EQ(drive.Sent, want);
  UINT8 bytes[HDD_PASSWORD_BUFFER_BYTES];
  // 36 characters go in: the 26 letters and the first six digits make 32, so the text is cut after
  // "5".
  HddPasswordBytes(u"abcdefghijklmnopqrstuvwxyz0123456789", bytes);
  EXPECT_EQ(std::string((char*)bytes, 32), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  EXPECT_EQ(bytes[32], 0) << "32 characters at most";
}

TEST_F(HddSecurityTest, FreezeGoesToEveryDriveOnceAndWipesTheKeptPassword) {
  StartDriver();
  FakeDrive& a = Add(0, u"A", "PW", true);
  FakeDrive& b = Add(1, u"B", "", false);
  // Taken after both drives are added, because a changed set of handles rebuilds the table and
  // could leave an older record pointer stale.
  HDD_SECURITY_DRIVE* record = HddGetDriveRecord(0);
  // Needed before the freeze, since the fake refuses to freeze while locked. It also leaves a
  // password in the record for the wipe to remove.
  ASSERT_EQ(HddUnlockDrive(u"pw", record, TRUE), EFI_SUCCESS);
  EXPECT_EQ(record->LastPassword[0], 'P');
  HddFreezeAllDrives();
  HddFreezeAllDrives();
  EXPECT_EQ(HddDrivesFrozen, 1);
  EXPECT_EQ(a.Sent.back(), "freeze");
  EXPECT_EQ(std::count(b.Sent.begin(), b.Sent.end(), "freeze"), 1) << "frozen once";
  EXPECT_EQ(record->LastPassword[0], 0) << "wiped before the boot";
  HDD_SECURITY_STATUS status = {};
  // Asks for the second drive, which also makes it the selected one.
  HddSecurityGetStatus(&status, 1);
  EXPECT_EQ(HddSelectedDrive, 1u);
  EXPECT_EQ(status.Supported, 1);
  EXPECT_EQ(status.Frozen, 1);
  EXPECT_EQ(status.Locked, 0);
  EXPECT_EQ(status.FlagBit16, 1);
  EXPECT_EQ(status.NeedsPassword, 1) << "no user password set";
}

TEST_F(HddSecurityTest, TheSecurityCheckAsksForTheLockedDrivesPassword) {
  StartDriver();
  // The keys are scheduled before the prompt exists, so their times must lie ahead of the present
  // clock.
  Next_ = Now();
  // A 33rd character is refused: the 32 typed first are sent.
  Type(std::string(33, 'x') + "\r\r" + "open\r");
  // The 40 keys take 800 ms, so the run is cut off 5.8 seconds after the start if the prompt has
  // not ended by then.
  StopAt(Next_ + 5000 * kMs);  // should the prompt wait for ever
  // The announcement wakes the watch that the POST security check set up.
  FakeDrive* locked = nullptr;
  // The drive is built inside Run because its installation starts the prompt, which then waits for
  // the queued keys. The pointer is assigned only once the prompt is over and Add has returned.
  emu::BootEnd end = P_->Run([&] { locked = &Add(3, u"Locked Disk", "OPEN", true, true); });
  EXPECT_EQ(end.Reason, emu::BootEndReason::Returned);
  ASSERT_NE(locked, nullptr);
  FakeDrive& drive = *locked;
  Add(0, u"Open Disk", "", false);
  std::vector<std::string> want = {"unlock:" + std::string(32, 'X'), "unlock:OPEN"};
  EXPECT_EQ(drive.Sent, want);
  EXPECT_EQ(drive.Status & HDD_SECURITY_LOCKED, 0);
  Bytes ide;
  ASSERT_TRUE(GetVar(u"IDESecDev", gIdeSecDevVariableGuid, &ide));
  ASSERT_EQ(ide.size(), 144u);
  // Low byte of DriveCount. A value of 2 shows that the variable was written again when the second
  // drive arrived, although that drive needed no prompt.
  EXPECT_EQ(ide[0], 2) << "the drive count";
  // Locked again by hand, so that only the record's Prompted mark can keep the next wake of the
  // watch from asking a third time.
  drive.Status |= HDD_SECURITY_LOCKED;
  P_->Run([&] { WatchHddSecurityProtocol(); });
  EXPECT_EQ(drive.Sent.size(), 2u) << "each drive is prompted once";
}

}  // namespace

namespace {

// A PASSWORD question of the variable Index at Offset, as a setup page's
// password control holds it.
struct PasswordQuestion {
  UINT8 Opcode[18] = {};
  CONTROL_RECORD Record = {};
  PasswordQuestion(UINT32 Index, UINT16 Offset, UINT16 MaxSize) {
    Opcode[0] = 0x08;  // PASSWORD
    Opcode[1] = sizeof(Opcode);
    // The offset is stored low byte first: 200 becomes 0xC8, 0x00.
    Opcode[10] = (UINT8)Offset;
    Opcode[11] = (UINT8)(Offset >> 8);
    Opcode[13] = 1;  // minimum
    // Only the low byte is filled in, so MaxSize must stay below 256.
    Opcode[15] = (UINT8)MaxSize;
    Record.VariableIndex = Index;
    Record.Type = (UINT16)ControlType::Password;
    Record.Flags = CONTROL_FLAG_PARSED;
    // Points into this same object, so a question must be used where it was built; a copy would
    // still refer to the opcode of the original.
    Record.Opcode = (UINT64)(UINTN)Opcode;
  }
};

TEST_F(HddSecurityTest, OnlyTheDriveVariablesPasswordQuestionsReachTheDriveShown) {
  StartDriver();
  FakeDrive& drive = Add(0, u"Disk", "PW", false);
  ASSERT_EQ(HddEnumerateDrives(), 1);
  // Must be chosen before the next call, which writes the status of the selected drive. The
  // question checks then depend on that cached variable.
  HddSelectedDrive = 0;
  HddSecurityStatusToVariable();  // the drive's status into variable 6
  struct Case {
    UINT32 Index;
    UINT16 Offset;
    EFI_STATUS Check;
  } cases[] = {
      {kVarDriveSecurity, 16, EFI_SUCCESS},      // the user password
      {kVarDriveSecurity, 48, EFI_SUCCESS},      // the master password: allowed by the drive's flags
      {kVarEngineState, 16, EFI_UNSUPPORTED},    // the setup's own password is no drive password
      {kVarEngineState, 0, EFI_UNSUPPORTED},
  };
  // A check sends nothing to the drive, which is why a null password is enough and the expected
  // log below has no entry for these cases.
  for (const Case& c : cases) {
    PasswordQuestion q(c.Index, c.Offset, 32);
    EXPECT_EQ(HddPasswordFromQuestion(&q.Record, nullptr, kHddQuestionCheck), c.Check) << c.Index << "/" << c.Offset;
  }
  PasswordQuestion user(kVarDriveSecurity, 16, 32);
  EXPECT_EQ(HddPasswordFromQuestion(&user.Record, u"pw", kHddQuestionUnlock), EFI_SUCCESS);
  // A refused password gives the same status as a question that is no drive password; the caller
  // cannot tell them apart by the result.
  EXPECT_EQ(HddPasswordFromQuestion(&user.Record, u"no", kHddQuestionUnlock), EFI_UNSUPPORTED);
  EXPECT_EQ(HddPasswordChange(&user.Record, u"n3w"), EFI_SUCCESS);
  // Same offset as the user password but another variable, so the variable index alone has to keep
  // it from the drive.
  PasswordQuestion setup(kVarEngineState, 16, 20);
  EXPECT_EQ(HddPasswordChange(&setup.Record, u"other"), EFI_UNSUPPORTED);
  std::vector<std::string> want = {"unlock:PW", "unlock:NO", "set:N3W"};
  EXPECT_EQ(drive.Sent, want) << "nothing of the setup password reached the drive";
}

TEST_F(HddSecurityTest, DriveWithoutSecurityTakesNoQuestion) {
  StartDriver();
  // An empty password leaves the enabled bit clear, and that alone makes the user question
  // unsupported.
  Add(0, u"Plain", "", false);
  ASSERT_EQ(HddEnumerateDrives(), 1);
  HddSelectedDrive = 0;
  HddSecurityStatusToVariable();
  PasswordQuestion user(kVarDriveSecurity, 16, 32);
  EXPECT_EQ(HddPasswordFromQuestion(&user.Record, nullptr, kHddQuestionCheck), EFI_UNSUPPORTED);
  // Variable 6 is still cached from above, so EFI_NOT_FOUND here comes from the missing record.
  HddSelectedDrive = 3;  // no such drive
  EXPECT_EQ(HddPasswordFromQuestion(&user.Record, nullptr, kHddQuestionCheck), EFI_NOT_FOUND);
}

TEST_F(HddSecurityTest, APasswordIsSetWhenItsFirstCharacterIsNotZero) {
  StartDriver();
  PasswordQuestion user(kVarDriveSecurity, 16, 32);
  const CHAR16 none[32] = {};
  // Writes 64 bytes from offset 16, up to byte 79 of the 144, and needs no drive: the check looks
  // at the stored value alone.
  ASSERT_EQ(WriteVariableSlice(kVarDriveSecurity, 16, sizeof none, none), EFI_SUCCESS);
  EXPECT_FALSE(PasswordControlIsSet(&user.Record));
  const CHAR16 one[32] = {u'A'};
  ASSERT_EQ(WriteVariableSlice(kVarDriveSecurity, 16, sizeof one, one), EFI_SUCCESS);
  EXPECT_TRUE(PasswordControlIsSet(&user.Record));
  PasswordQuestion beyond(kVarDriveSecurity, 200, 32);  // past the variable's 144 bytes
  EXPECT_FALSE(PasswordControlIsSet(&beyond.Record));
  EXPECT_FALSE(PasswordControlIsSet(nullptr));
}

}  // namespace
