// Tests of driver callbacks against a test driver's Config Access: each
// browser action, typed values, written-back values, action requests, a
// callback that calls back into the browser, the callbacks of every
// question and the deferred refresh of refresh event groups.
#include "engine/forms/driver_callbacks.h"

#include "engine/forms/browser_callback.h"
#include "engine/forms/question_value_storage.h"
#include "engine/forms/refresh_events.h"
#include "engine/forms/testing/question_value_test_support.h"

namespace qtest {
namespace {

// Runs the engine's callback code against a recording test driver and checks both ends of each
// call: what the driver was handed, and what the value cache holds afterwards. The fixture lays
// out one page of questions with callbacks. A test then puts bytes into the cache with SetCached,
// may give the driver a reaction through Driver_.OnCallback, and starts an engine call.
// Driver_.Calls keeps each call's action, type, value bytes and flags as they were during the
// call, while Slice reads the cache back. Calls pile up within a test, so a test that checks
// several steps clears them in between. The engine's state is global, so steps set the globals
// they depend on first.
constexpr uint8_t kCb = EFI_IFR_FLAG_CALLBACK;

class DriverCallbacksTest : public QuestionWorld {
 protected:
  // One question of each kind on page 1, all with callbacks, in the EFI
  // store: numeric q1 @0 (2 bytes), checkbox q2 @2, one-of q3 @4 (2 bytes),
  // date q4 @8, time q5 @12, string q6 @16 (4 characters), ordered list
  // q7 @24 (u8 entries), action q8 (config string 2), q 0x3812 @30.
  void SetUp() override {
    QuestionWorld::SetUp();
    Ifr ifr;
    // The last argument opens a scope. The form, the one-of and the ordered list each open one,
    // and each needs its own End(), or the questions that follow would be nested inside it.
    ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(1), true);
    Ops_.push_back(ifr.Number(EFI_IFR_NUMERIC_OP, 1, kVarStoreEfi, 0, kCb, 1, 0, 1000, 1, false));
    Ops_.push_back(ifr.Op(EFI_IFR_CHECKBOX_OP, Ifr::QHdr(0x10, 2, kVarStoreEfi, 2, kCb) + Bytes{0}));
    Ops_.push_back(ifr.Number(EFI_IFR_ONE_OF_OP, 3, kVarStoreEfi, 4, kCb, 1, 0, 0, 0, true));
    ifr.Option(0x20, EFI_IFR_TYPE_NUM_SIZE_16, 0x111);
    ifr.Option(0x21, EFI_IFR_TYPE_NUM_SIZE_16, 0x222);
    ifr.End();
    Ops_.push_back(ifr.Op(EFI_IFR_DATE_OP, Ifr::QHdr(0x10, 4, kVarStoreEfi, 8, kCb) + Bytes{0}));
    Ops_.push_back(ifr.Op(EFI_IFR_TIME_OP, Ifr::QHdr(0x10, 5, kVarStoreEfi, 12, kCb) + Bytes{0}));
    // At most 4 characters of 2 bytes each, so the field covers offsets 16 to 23 and the ordered
    // list begins right behind it at 24. The clipping test relies on the two being neighbours.
    Ops_.push_back(ifr.Op(EFI_IFR_STRING_OP, Ifr::QHdr(0x10, 6, kVarStoreEfi, 16, kCb) + Bytes{0, 4, 0}));
    // Room for 4 entries but only 3 options follow, which leaves the byte at offset 27 as a slot
    // that no recorded entry uses.
    Ops_.push_back(ifr.Op(EFI_IFR_ORDERED_LIST_OP, Ifr::QHdr(0x10, 7, kVarStoreEfi, 24, kCb) + Bytes{4, 0}, true));
    ifr.Option(0x20, EFI_IFR_TYPE_NUM_SIZE_8, 1);
    ifr.Option(0x21, EFI_IFR_TYPE_NUM_SIZE_8, 2);
    ifr.Option(0x22, EFI_IFR_TYPE_NUM_SIZE_8, 3);
    ifr.End();
    Ops_.push_back(ifr.Op(EFI_IFR_ACTION_OP, Ifr::QHdr(0x10, 8, 0, 0, kCb) + Le16(2)));
    Ops_.push_back(ifr.Number(EFI_IFR_NUMERIC_OP, 0x3812, kVarStoreEfi, 30, kCb, 0, 0, 9, 1, false));
    ifr.End();
    // types, ids and Ops_ are parallel: entry i of each describes the same question. A question
    // added above needs its entry at the same place in both arrays, since the loop below runs to
    // Ops_.size() and indexes all three.
    const ControlType types[] = {ControlType::Numeric, ControlType::CheckBox, ControlType::OneOf,
                                 ControlType::Date,    ControlType::Time,     ControlType::String,
                                 ControlType::OrderedList, ControlType::Action, ControlType::Numeric};
    const uint16_t ids[] = {1, 2, 3, 4, 5, 6, 7, 8, 0x3812};
    std::vector<ControlDef> page;
    for (size_t i = 0; i < Ops_.size(); i++) {
      ControlDef c;
      c.Type = types[i];
      c.Opcode = Ops_[i];
      c.QuestionId = ids[i];
      c.Flags = CONTROL_FLAG_CALLBACK;
      page.push_back(c);
    }
    Build(ifr, {page}, {u"one", u"GUID=00&NAME=00&PATH=00"});
    Driver_.WatchWidth = 2;  // the numeric's bytes
  }
  // Counts from 0 in page order while question ids start at 1: Q(0) is question 1, Q(7) is the
  // action question 8 and Q(8) is question 0x3812.
  CONTROL_RECORD* Q(size_t i) { return Control(1, i); }
  // Lists the actions in call order, so a single comparison checks the number of calls as well as
  // their sequence.
  std::vector<EFI_BROWSER_ACTION> Actions() const {
    std::vector<EFI_BROWSER_ACTION> a;
    for (const CallRecord& r : Driver_.Calls) a.push_back(r.Action);
    return a;
  }
  // Reads little-endian, as the cache stores numbers: the bytes 7, 3 give 0x0307. The caller must
  // pass at least at + 2 bytes.
  static uint16_t U16(const Bytes& b, size_t at = 0) { return uint16_t(b[at] | (b[at + 1] << 8)); }
  std::vector<size_t> Ops_;
};

TEST_F(DriverCallbacksTest, ChangeCallsChangingThenChangedWithTheOldValueInStorage) {
  SetCached(kVarEfi, 0, {5, 0});
  // Has to come before the edit, because it copies the bytes the question holds now. After the
  // edit it would keep 9, and the driver could no longer find the old 5 in storage.
  ControlSaveOldValue(Q(0));
  ASSERT_NE(gSavedOldValue, nullptr);
  SetCached(kVarEfi, 0, {9, 0});  // the edit
  EXPECT_EQ(ControlInvokeCallback(Q(0), 1, kEngineActionChange), EFI_SUCCESS);
  ASSERT_EQ(Actions(), (std::vector<EFI_BROWSER_ACTION>{EFI_BROWSER_ACTION_CHANGING, EFI_BROWSER_ACTION_CHANGED}));
  EXPECT_EQ(Driver_.Calls[0].Type, EFI_IFR_TYPE_NUM_SIZE_16);
  EXPECT_EQ(U16(Driver_.Calls[0].Value), 9) << "the new value travels in Value";
  EXPECT_EQ(Driver_.Calls[0].Storage, (Bytes{5, 0})) << "the browser storage holds the old value";
  EXPECT_EQ(U16(Driver_.Calls[1].Value), 9);
  EXPECT_EQ(Slice(kVarEfi, 0, 2), (Bytes{9, 0}));
  EXPECT_EQ(gSavedOldValue, nullptr) << "the saved value lives until the callback";
  // InCallback and Running were recorded while the driver was being called. The globals themselves
  // can't show this here, because they are restored by the time the engine call returns.
  EXPECT_TRUE(Driver_.Calls[0].InCallback && Driver_.Calls[0].Running);
  EXPECT_FALSE(gInDriverCallback || gCallbacksRunning) << "the flags are restored";
  EXPECT_EQ(gCallbackContextDepth, 0u) << "every context pushed for a call is popped";
}

TEST_F(DriverCallbacksTest, ValueReturnedByTheDriverIsWrittenBack) {
  SetCached(kVarEfi, 0, {9, 0});
  Driver_.OnCallback = [](const CallRecord& r, EFI_IFR_TYPE_VALUE* v, EFI_BROWSER_ACTION_REQUEST*) {
    // Only the changing call alters the value. The changed call leaves it alone, so the 0x0307 it
    // is shown below can only come from the write-back of the first call.
    if (r.Action == EFI_BROWSER_ACTION_CHANGING) v->u16 = 0x0307;
    return EFI_SUCCESS;
  };
  EXPECT_EQ(ControlInvokeCallback(Q(0), 1, kEngineActionChange), EFI_SUCCESS);
  EXPECT_EQ(Slice(kVarEfi, 0, 2), (Bytes{7, 3}));
  EXPECT_EQ(U16(Driver_.Calls[1].Value), 0x0307) << "changed sees the driver's value";
}

// Runs one table of engine actions against the numeric. A change is the one action that fans out
// into two browser calls. Refused actions must reach the driver not at all, among them 0, although
// that number is also the browser's "changing".
TEST_F(DriverCallbacksTest, EachEngineActionBecomesItsBrowserActions) {
  struct Case {
    UINTN Engine;
    EFI_STATUS Status;
    std::vector<EFI_BROWSER_ACTION> Browser;
  } cases[] = {
      {kEngineActionChange, EFI_SUCCESS, {EFI_BROWSER_ACTION_CHANGING, EFI_BROWSER_ACTION_CHANGED}},
      {kEngineActionRetrieve, EFI_SUCCESS, {EFI_BROWSER_ACTION_RETRIEVE}},
      {kEngineActionFormOpen, EFI_SUCCESS, {EFI_BROWSER_ACTION_FORM_OPEN}},
      {kEngineActionFormClose, EFI_SUCCESS, {EFI_BROWSER_ACTION_FORM_CLOSE}},
      {EFI_BROWSER_ACTION_DEFAULT_STANDARD, EFI_SUCCESS, {EFI_BROWSER_ACTION_DEFAULT_STANDARD}},
      {EFI_BROWSER_ACTION_DEFAULT_MANUFACTURING, EFI_SUCCESS, {EFI_BROWSER_ACTION_DEFAULT_MANUFACTURING}},
      {0, EFI_UNSUPPORTED, {}},
      {5, EFI_UNSUPPORTED, {}},
      {EFI_BROWSER_ACTION_DEFAULT_SAFE, EFI_UNSUPPORTED, {}},
  };
  // 0x1234 is 4660, above the numeric's maximum of 1000, and is still expected unaltered: the
  // callback reports the current bytes without applying the question's range.
  SetCached(kVarEfi, 0, {0x34, 0x12});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Engine);
    Driver_.Calls.clear();
    EXPECT_EQ(ControlInvokeCallback(Q(0), 1, c.Engine), c.Status);
    EXPECT_EQ(Actions(), c.Browser);
    for (const CallRecord& r : Driver_.Calls) {
      EXPECT_EQ(r.QuestionId, 1);
      // Form open is reported without a value: the type is undefined and the whole 22-byte value
      // area is zero, even though the question holds 0x1234. Form close, by contrast, does carry
      // the value.
      if (c.Engine == kEngineActionFormOpen) {
        EXPECT_EQ(r.Type, EFI_IFR_TYPE_UNDEFINED);
        EXPECT_EQ(r.Value, Bytes(22, 0));
      } else {
        EXPECT_EQ(r.Type, EFI_IFR_TYPE_NUM_SIZE_16);
        EXPECT_EQ(U16(r.Value), 0x1234);
      }
    }
  }
  // A control without a driver is skipped.
  Q(0)->HiiHandle = kControlHandleNoDriver;
  Driver_.Calls.clear();
  // Success with no call made, unlike the refused actions above: a control without a driver does
  // not count as an error.
  EXPECT_EQ(ControlInvokeCallback(Q(0), 1, kEngineActionChange), EFI_SUCCESS);
  EXPECT_TRUE(Driver_.Calls.empty());
}

TEST_F(DriverCallbacksTest, EachQuestionKindPassesItsTypedValue) {
  SetCached(kVarEfi, 2, {1});
  SetCached(kVarEfi, 4, {0x22, 0x02});
  // The year is little-endian, 0x07E9 or 2025, followed by month 12 and day 31.
  SetCached(kVarEfi, 8, {0xE9, 0x07, 12, 31});
  SetCached(kVarEfi, 12, {23, 59, 58});
  SetCached(kVarEfi, 16, {'a', 0, 'b', 0, 'c', 0, 0, 0});
  SetCached(kVarEfi, 24, {3, 1, 2, 9});
  // Three of the four bytes count as entries. The driver is therefore shown 3, 1, 2 and then 0
  // instead of the 9, and the write-back has to leave that 9 in the cache.
  gOrderedListEntryCount = 3;
  std::u16string seenText;
  Driver_.OnCallback = [&](const CallRecord& r, EFI_IFR_TYPE_VALUE* v, EFI_BROWSER_ACTION_REQUEST*) {
    // The text must be read inside the callback, because the engine blanks the temporary string
    // once the driver has returned.
    if (r.Type == EFI_IFR_TYPE_STRING) seenText = Text(v->string);
    return EFI_SUCCESS;
  };
  struct Case {
    // An index for Q(), not a question id. The string question, index 5, is missing from the table
    // because its value is a string id made for the call, so it is checked separately below.
    size_t Control;
    UINT8 Type;
    Bytes Value;  // leading bytes of the value area
  } cases[] = {
      {1, EFI_IFR_TYPE_BOOLEAN, {1}},
      {2, EFI_IFR_TYPE_NUM_SIZE_16, {0x22, 0x02}},
      {3, EFI_IFR_TYPE_DATE, {0xE9, 0x07, 12, 31}},
      {4, EFI_IFR_TYPE_TIME, {23, 59, 58}},
      {6, EFI_IFR_TYPE_BUFFER, {3, 1, 2, 0}},
      {7, EFI_IFR_TYPE_OTHER, {2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Control);
    Driver_.Calls.clear();
    EXPECT_EQ(ControlInvokeCallback(Q(c.Control), Q(c.Control)->QuestionId, kEngineActionRetrieve), EFI_SUCCESS);
    ASSERT_EQ(Driver_.Calls.size(), 1u);
    EXPECT_EQ(Driver_.Calls[0].Type, c.Type);
    EXPECT_EQ(Bytes(Driver_.Calls[0].Value.begin(), Driver_.Calls[0].Value.begin() + c.Value.size()), c.Value);
  }
  EXPECT_EQ(Slice(kVarEfi, 24, 4), (Bytes{3, 1, 2, 9})) << "only the recorded entries are written back";
  Driver_.Calls.clear();
  EXPECT_EQ(ControlInvokeCallback(Q(5), 6, kEngineActionRetrieve), EFI_SUCCESS);
  ASSERT_EQ(Driver_.Calls.size(), 1u);
  EXPECT_EQ(Driver_.Calls[0].Type, EFI_IFR_TYPE_STRING);
  EXPECT_EQ(seenText, u"abc") << "a new string holds the current text";
  EXPECT_EQ(Text(U16(Driver_.Calls[0].Value)), u"") << "the temporary string is blanked afterwards";
}

TEST_F(DriverCallbacksTest, ReturnedTextIsClippedToTheQuestionWidth) {
  // Fills the ordered list behind the string with a known pattern. The 11 characters returned
  // below would need 22 bytes, so an unclipped write from offset 16 would run over it.
  SetCached(kVarEfi, 24, {7, 7, 7, 7});
  Driver_.OnCallback = [&](const CallRecord& r, EFI_IFR_TYPE_VALUE* v, EFI_BROWSER_ACTION_REQUEST*) {
    if (r.Action == EFI_BROWSER_ACTION_CHANGING) v->string = AddStringAllLanguages(Hii_, u"TOOLONGTEXT");
    return EFI_SUCCESS;
  };
  EXPECT_EQ(ControlInvokeCallback(Q(5), 6, kEngineActionChange), EFI_SUCCESS);
  // "TOOL" takes up all 8 bytes, so a text of full width is stored without a terminating null.
  EXPECT_EQ(Slice(kVarEfi, 16, 8), (Bytes{'T', 0, 'O', 0, 'O', 0, 'L', 0}));
  EXPECT_EQ(Slice(kVarEfi, 24, 4), (Bytes{7, 7, 7, 7})) << "nothing past the width";
}

TEST_F(DriverCallbacksTest, ActionRequestsAreCarriedOutAndDiscardKeepsTheValue) {
  SetCached(kVarEfi, 0, {9, 0});
  Driver_.OnCallback = [](const CallRecord& r, EFI_IFR_TYPE_VALUE* v, EFI_BROWSER_ACTION_REQUEST* req) {
    v->u16 = 77;
    *req = r.Action == EFI_BROWSER_ACTION_RETRIEVE ? EFI_BROWSER_ACTION_REQUEST_SUBMIT
                                                    : EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD;
    return EFI_SUCCESS;
  };
  EXPECT_EQ(ControlInvokeCallback(Q(0), 1, kEngineActionRetrieve), EFI_SUCCESS);
  EXPECT_EQ(Slice(kVarEfi, 0, 2), (Bytes{77, 0}));
  EXPECT_FALSE(gDiscardedByDriver);
  // The retrieve call left 77 in the cache. Without going back to 9, the last check could not tell
  // a value that was skipped from one that was written.
  SetCached(kVarEfi, 0, {9, 0});
  EXPECT_EQ(ControlInvokeCallback(Q(0), 1, kEngineActionFormClose), EFI_SUCCESS);
  EXPECT_TRUE(gDiscardedByDriver) << "the discard request was carried out";
  EXPECT_EQ(Slice(kVarEfi, 0, 2), (Bytes{9, 0})) << "a discarding driver's value is not written";
}

// Both statuses end the change after the changing call and are returned to the caller as they are.
// They differ in the write-back: after EFI_NOT_FOUND the driver's 44 is still stored, after
// EFI_DEVICE_ERROR the 9 stays.
TEST_F(DriverCallbacksTest, FailedCallbackWritesNothingExceptAfterNotFound) {
  for (EFI_STATUS status : {EFI_DEVICE_ERROR, EFI_NOT_FOUND}) {
    SCOPED_TRACE(status);
    // Arms a pending formset change on each pass, so that the flag still being set at the end
    // shows the failed callback did not apply it.
    gSetupDynamicUpdate = TRUE;
    gDynamicPendingHandle = Hii_;
    SetCached(kVarEfi, 0, {9, 0});
    Driver_.Calls.clear();
    Driver_.OnCallback = [status](const CallRecord&, EFI_IFR_TYPE_VALUE* v, EFI_BROWSER_ACTION_REQUEST*) {
      v->u16 = 44;
      return status;
    };
    EXPECT_EQ(ControlInvokeCallback(Q(0), 1, kEngineActionChange), status);
    EXPECT_EQ(Driver_.Calls.size(), 1u) << "no changed call after a failure";
    EXPECT_EQ(Slice(kVarEfi, 0, 2), status == EFI_NOT_FOUND ? (Bytes{44, 0}) : (Bytes{9, 0}));
    EXPECT_TRUE(gSetupDynamicUpdate) << "a failed callback applies no pending formset change";
  }
}

TEST_F(DriverCallbacksTest, CallbackThatCallsIntoTheBrowserReturns) {
  // Starts with a status other than the expected one, so the check below fails if the callback
  // never ran.
  EFI_STATUS inner = EFI_SUCCESS;
  bool flagsSeen = false;
  Driver_.OnCallback = [&](const CallRecord& r, EFI_IFR_TYPE_VALUE*, EFI_BROWSER_ACTION_REQUEST*) {
    UINTN size = 0;
    flagsSeen = gInDriverCallback && gCallbacksRunning;
    // A size of 0 makes the browser answer EFI_BUFFER_TOO_SMALL, which is enough to show that it
    // looked the variable up and returned while the driver's callback was still running.
    inner = BrowserCallback(nullptr, &size, nullptr, TRUE, const_cast<EFI_GUID*>(&kStoreGuid), u"Buf");
    return EFI_SUCCESS;
  };
  SetCached(kVarBuffer, 0, Bytes(16, 0x5A));
  EXPECT_EQ(ControlInvokeCallback(Q(0), 1, kEngineActionChange), EFI_SUCCESS);
  EXPECT_EQ(Driver_.Calls.size(), 2u);
  EXPECT_TRUE(flagsSeen) << "the browser finds the callback flags set";
  EXPECT_EQ(inner, EFI_BUFFER_TOO_SMALL) << "the browser answered from inside the callback";
  EXPECT_FALSE(gInDriverCallback || gCallbacksRunning);
}

TEST_F(DriverCallbacksTest, AllCallbacksRunWithTheFlagAndRetrieveSkipsOneQuestion) {
  std::vector<UINT16> seen;
  Driver_.OnCallback = [&](const CallRecord& r, EFI_IFR_TYPE_VALUE*, EFI_BROWSER_ACTION_REQUEST*) {
    EXPECT_TRUE(r.Running);
    seen.push_back(r.QuestionId);
    return EFI_SUCCESS;
  };
  EXPECT_EQ(SetupInvokeCallbacksAll(kEngineActionRetrieve), EFI_SUCCESS);
  // Page order, with 0x3812 missing although it has a callback like the others. The form close run
  // below includes it, so the exception belongs to the retrieve action and not to the question.
  EXPECT_EQ(seen, (std::vector<UINT16>{1, 2, 3, 4, 5, 6, 7, 8}));
  seen.clear();
  EXPECT_EQ(SetupInvokeCallbacksAll(kEngineActionFormClose), EFI_SUCCESS);
  EXPECT_EQ(seen, (std::vector<UINT16>{1, 2, 3, 4, 5, 6, 7, 8, 0x3812}));
  EXPECT_FALSE(gCallbacksRunning);
}

TEST_F(DriverCallbacksTest, RefreshOnlyMarksUntilTheEngineRunsAndKeepsAnEditsValue) {
  Bytes stored(32, 0);
  stored[0] = 0x21;
  ASSERT_EQ(Platform_->SetVariable(u"Efi", kStoreGuid, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS,
                                   stored),
            EFI_SUCCESS);
  SetCached(kVarEfi, 0, {5, 0});
  // An edit of the checkbox is in progress.
  SetCached(kVarEfi, 2, {1});
  ControlSaveOldValue(Q(1));
  ASSERT_NE(gSavedOldValue, nullptr);
  // Reporting a change normally releases the saved value. The address is kept to show that the
  // refresh of the numeric hands this very copy back to the checkbox edit, not a new one.
  VOID* editCopy = gSavedOldValue;
  // The numeric's refresh group fires at TPL_CALLBACK.
  ASSERT_EQ(ControlRegisterRefreshEvent(Q(0), &kPathGuid), EFI_SUCCESS);
  ASSERT_EQ(gRefreshEventCount, 1u);
  EFI_EVENT event = gRefreshEvents[0].Event;
  ASSERT_EQ(gBS->SignalEvent(event), EFI_SUCCESS);
  ASSERT_EQ(gBS->SignalEvent(event), EFI_SUCCESS);
  EXPECT_TRUE(Driver_.Calls.empty()) << "the notification only marks the control";
  EXPECT_EQ(Slice(kVarEfi, 0, 2), (Bytes{5, 0}));
  gValuesChanged = FALSE;
  EXPECT_EQ(RunPendingRefreshes(), 1u) << "two signals, one mark";
  EXPECT_EQ(Slice(kVarEfi, 0, 2), (Bytes{0x21, 0})) << "the stored value replaced the cached one";
  EXPECT_EQ(Actions(), (std::vector<EFI_BROWSER_ACTION>{EFI_BROWSER_ACTION_CHANGING, EFI_BROWSER_ACTION_CHANGED}));
  EXPECT_EQ(U16(Driver_.Calls[0].Value), 0x21);
  EXPECT_EQ(gSavedOldValue, editCopy) << "the edit keeps its saved value";
  EXPECT_EQ(static_cast<uint8_t*>(gSavedOldValue)[0], 1);
  EXPECT_EQ(RunPendingRefreshes(), 0u);
  // An unchanged value of a callback question runs the retrieve callback.
  Driver_.Calls.clear();
  // Relies on the refresh above, which made the cache equal to the store at 0x21. With a
  // difference left between them, this call would make no retrieve callback.
  EXPECT_EQ(ControlRefreshValue(Q(0)), EFI_SUCCESS);
  EXPECT_EQ(Actions(), (std::vector<EFI_BROWSER_ACTION>{EFI_BROWSER_ACTION_RETRIEVE}));
  // A mark whose event went away before the engine ran is dropped.
  ASSERT_EQ(gBS->SignalEvent(event), EFI_SUCCESS);
  // Drops the event after it has marked the control. The mark is still counted as taken below, but
  // the control is no longer on the refresh list, so its driver is not called.
  ReleaseRefreshEvents();
  Driver_.Calls.clear();
  EXPECT_EQ(RunPendingRefreshes(), 1u);
  EXPECT_TRUE(Driver_.Calls.empty());
}

// Calls ControlRefreshValue directly, without a mark. The cached 0x0111 gives way to the stored
// 0x0222, yet the driver hears nothing: the changing and changed calls seen in the previous test
// come with RunPendingRefreshes.
TEST_F(DriverCallbacksTest, RefreshOfAChangedValueDoesNotMarkTheValuesChanged) {
  Bytes stored(32, 0);
  stored[4] = 0x22;
  stored[5] = 0x02;
  ASSERT_EQ(Platform_->SetVariable(u"Efi", kStoreGuid, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS,
                                   stored),
            EFI_SUCCESS);
  SetCached(kVarEfi, 4, {0x11, 0x01});
  // Cleared first so that the check below can notice the refresh setting it. A value taken from
  // the store already matches it and leaves nothing to save.
  gValuesChanged = FALSE;
  EXPECT_EQ(ControlRefreshValue(Q(2)), EFI_SUCCESS);
  EXPECT_EQ(Slice(kVarEfi, 4, 2), (Bytes{0x22, 0x02}));
  EXPECT_FALSE(gValuesChanged);
  EXPECT_TRUE(Driver_.Calls.empty()) << "a changed value needs no retrieve";
}

TEST_F(DriverCallbacksTest, RefAndChangedCallsReachTheDriver) {
  Ifr ref;  // a REF in a stream of its own is enough for its prompt
  gSetupDynamicUpdate = TRUE;
  gDynamicPendingHandle = Hii_;
  // No question on the page has id 42, so the call needs only the handle, the id and a number,
  // which travels as 64 bits with the low byte 0x88 first.
  EXPECT_EQ(DriverCallbackChanged(Hii_, 42, 0x1122334455667788ull), EFI_SUCCESS);
  ASSERT_EQ(Driver_.Calls.size(), 1u);
  EXPECT_EQ(Driver_.Calls[0].Action, EFI_BROWSER_ACTION_CHANGED);
  EXPECT_EQ(Driver_.Calls[0].Type, EFI_IFR_TYPE_NUM_SIZE_64);
  EXPECT_EQ(Bytes(Driver_.Calls[0].Value.begin(), Driver_.Calls[0].Value.begin() + 8), LeN(0x1122334455667788ull, 8));
  // The counterpart of the failure test: there the pending change outlives the callback, here a
  // successful one applies it and clears the handle too.
  EXPECT_FALSE(gSetupDynamicUpdate) << "the pending formset change is applied after the callback";
  EXPECT_EQ(gDynamicPendingHandle, nullptr);
  EXPECT_EQ(ActionRouteConfig(Q(7)), EFI_INVALID_PARAMETER) << "its string is no configuration the router takes";
  EXPECT_EQ(ActionRouteConfig(nullptr), EFI_UNSUPPORTED);
}

}  // namespace
}  // namespace qtest
