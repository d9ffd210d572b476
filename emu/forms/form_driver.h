// emu::forms::FormDriver: one of the board's form drivers. It owns a
// driver handle with a vendor device path (the vendor GUID is its package
// list's GUID), publishes its package list with the HII Database under
// that handle and answers EFI_HII_CONFIG_ACCESS_PROTOCOL for the stores of
// its form sets:
//   EFI stores      the UEFI variable of the store (Setup, Timeout); never
//                   created here: a missing variable is EFI_NOT_FOUND.
//   buffer stores   an NVRAM variable of the store's name and GUID (NV|BS);
//                   missing, the defaults of the forms are read.
//   name/value      one NVRAM variable per name under the store's GUID,
//                   of the width of the question that names it.
//   "HwMonitor"     live readings of the hardware monitor (read only).
// Callback records every call and returns EFI_SUCCESS for the questions of
// its forms that carry the CALLBACK flag or are actions, for the browser
// actions CHANGING to SUBMITTED; EFI_UNSUPPORTED otherwise (default
// actions, unknown questions). The action request is NONE unless a test
// scripted one for the question id.
// As a client of the setup browser (form_driver_browser.cpp) the driver
// carries out what was asked of it at its next chance, from its Callback
// (or, for SendForm, from the boot phase): SendForm for its own forms
// ("send_form" {driver, context, status, request}), and a change of one
// byte of its first buffer store through BrowserCallback ("browser_callback"
// {driver, op, status, config}).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu/core/core.h"
#include "emu/forms/ifr_form_map.h"
#include "uefi/protocol/hii_config_access.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/hii_config_routing.h"

namespace emu::forms {

struct FormPackageList {
  std::string Name;            // the driver's name in records
  std::vector<uint8_t> Bytes;  // a whole package list
};

struct CallbackCall {
  std::string Driver;
  EFI_BROWSER_ACTION Action = 0;
  EFI_QUESTION_ID QuestionId = 0;
  UINT8 Type = 0;
  EFI_IFR_TYPE_VALUE Value{};
  EFI_STATUS Status = EFI_SUCCESS;
  EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
};

// Shared by the drivers of one FormDrivers.
struct DriverShared {
  std::vector<CallbackCall> Calls;
  std::map<EFI_QUESTION_ID, EFI_BROWSER_ACTION_REQUEST> Requests;
};

class FormDriver {
 public:
  FormDriver(Core& core, FormPackageList list, DriverShared* shared);
  ~FormDriver();
  FormDriver(const FormDriver&) = delete;
  FormDriver& operator=(const FormDriver&) = delete;

  // Reads the forms, creates the handle with the device path and the
  // access protocol and publishes the package list. Undone on failure.
  // @retval EFI_INVALID_PARAMETER  The package list is malformed.
  // @retval EFI_NOT_FOUND          The HII protocols are missing.
  // (or the status of the install / NewPackageList)
  EFI_STATUS Start();

  const std::string& Name() const { return List_.Name; }
  EFI_HANDLE Handle() const { return Handle_; }
  EFI_HII_HANDLE HiiHandle() const { return HiiHandle_; }
  const std::vector<uint8_t>& DevicePath() const { return Path_; }
  const std::vector<IfrFormset>& Formsets() const { return Sets_; }
  EFI_HII_CONFIG_ACCESS_PROTOCOL* Access() { return &Instance_.Protocol; }

  // The store's image from the defaults of the forms (zeros elsewhere).
  std::vector<uint8_t> DefaultImage(const IfrStore& store) const;
  // Writes the defaults of every stored (not live) store into NVRAM.
  EFI_STATUS WriteDefaults();

  // Removes the package list from the HII Database (the driver handle
  // stays until the driver goes); records "hii_remove" {driver, status}.
  EFI_STATUS Unpublish();

  // Browser-client requests, carried out at the driver's next chance.
  // NoForms: SendForm gets three handles of package lists without forms.
  void RequestSendForm(bool noForms) { SendFormPending_ = true, SendFormNoForms_ = noForms; }
  void RequestBrowserEdit(uint16_t offset, uint8_t value) { Edit_ = {true, offset, value}; }
  // The boot phase's chance: a pending SendForm is made now.
  void RunBootPhaseRequests();

 private:
  struct Instance {
    EFI_HII_CONFIG_ACCESS_PROTOCOL Protocol;
    FormDriver* Self;
  };
  struct NamedValue {
    std::u16string Name;
    uint16_t Width = 0;
    std::vector<uint8_t> Default;
  };
  struct Store {
    IfrStore Ifr;
    std::u16string Name;  // UTF-16 form of Ifr.Name
    bool Live = false;
    std::vector<NamedValue> Values;  // name/value stores
    std::vector<uint8_t> Defaults;   // buffer and EFI stores
  };

  static EFI_STATUS EFIAPI ExtractConfigEntry(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL* This, CONST EFI_STRING Request,
                                              EFI_STRING* Progress, EFI_STRING* Results);
  static EFI_STATUS EFIAPI RouteConfigEntry(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL* This,
                                            CONST EFI_STRING Configuration, EFI_STRING* Progress);
  static EFI_STATUS EFIAPI CallbackEntry(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL* This, EFI_BROWSER_ACTION Action,
                                         EFI_QUESTION_ID QuestionId, UINT8 Type, EFI_IFR_TYPE_VALUE* Value,
                                         EFI_BROWSER_ACTION_REQUEST* ActionRequest);

  EFI_STATUS Extract(const CHAR16* request, EFI_STRING* progress, EFI_STRING* results);
  EFI_STATUS Route(const CHAR16* config, EFI_STRING* progress);
  EFI_STATUS Callback(EFI_BROWSER_ACTION action, EFI_QUESTION_ID id, UINT8 type, const EFI_IFR_TYPE_VALUE* value,
                      EFI_BROWSER_ACTION_REQUEST* request);

  // One configuration s[begin, end); *at receives the failing index.
  EFI_STATUS ExtractOne(const std::u16string& s, size_t begin, size_t end, bool withDefaults, std::u16string* out,
                        size_t* at);
  EFI_STATUS RouteOne(const std::u16string& s, size_t begin, size_t end, size_t* at);
  EFI_STATUS FindTarget(const std::u16string& s, size_t begin, size_t end, Store** store, size_t* bodyAt, size_t* at);
  EFI_STATUS ExtractBlock(Store& st, const std::u16string& request, bool withDefaults, std::u16string* out,
                          size_t* at);
  EFI_STATUS ExtractNames(Store& st, const std::u16string& s, size_t hdrEnd, size_t bodyAt, size_t end,
                          std::u16string* out, size_t* at);
  EFI_STATUS RouteNames(Store& st, const std::u16string& s, size_t bodyAt, size_t end, size_t* at);
  EFI_STATUS ReadBlock(const Store& st, std::vector<uint8_t>* block);
  EFI_STATUS WriteBlock(const Store& st, std::vector<uint8_t>& block);
  EFI_STATUS ReadNamed(const Store& st, const NamedValue& v, std::vector<uint8_t>* value);
  EFI_STATUS BlockToConfig(const std::u16string& request, const std::vector<uint8_t>& block, std::u16string* out,
                           size_t* at);
  bool BuildStores();
  // The browser-client requests (form_driver_browser.cpp).
  void RunCallbackRequests();
  void CallSendForm(const char* context);
  void EditThroughBrowser();
  EFI_STATUS BrowserRetrieve(EFI_FORM_BROWSER2_PROTOCOL* browser, const Store& st, std::u16string* config);
  std::u16string HiiString(EFI_STRING_ID id);
  bool IsCallbackQuestion(EFI_QUESTION_ID id) const;
  CHAR16* PoolCopy(const std::u16string& s);
  void Record(const char* op, size_t length, EFI_STATUS status);

  Core& Core_;
  FormPackageList List_;
  DriverShared* Shared_;
  std::vector<IfrFormset> Sets_;
  std::vector<Store> Stores_;
  std::vector<uint8_t> Path_;
  Instance Instance_{};
  EFI_HANDLE Handle_ = nullptr;
  EFI_HII_HANDLE HiiHandle_ = nullptr;
  EFI_HII_CONFIG_ROUTING_PROTOCOL* Routing_ = nullptr;
  struct BrowserEdit {
    bool Pending = false;
    uint16_t Offset = 0;
    uint8_t Value = 0;
  };
  bool SendFormPending_ = false;
  bool SendFormNoForms_ = false;
  bool InRequests_ = false;
  BrowserEdit Edit_;
};

}  // namespace emu::forms
