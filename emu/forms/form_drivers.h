// emu::FormDrivers: the platform module of the board's form drivers. Each
// package list given becomes one FormDriver (form_driver.h): a driver
// handle with a vendor device path, its forms published with the HII
// Database and HII Config Access answered for its stores. Construct it
// after Hii and Runtime, before the drivers of the firmware volumes run.
// The drivers never create the "Setup" variable (the setup driver's first
// boot does); WriteDefaults is the host's way to do it for tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emu/core/core.h"
#include "emu/forms/form_driver.h"

namespace emu {

using forms::CallbackCall;
using forms::FormPackageList;

class FormDrivers {
 public:
  // Starts one driver per package list; a list that fails is recorded
  // ("form_driver_failed" {driver, status}) and left out. The dynamic lists
  // wait for "hii add".
  FormDrivers(Core& core, std::vector<FormPackageList> lists, std::vector<FormPackageList> dynamic = {});
  ~FormDrivers();
  FormDrivers(const FormDrivers&) = delete;
  FormDrivers& operator=(const FormDrivers&) = delete;

  // Reads the files (paths from the board description) into package
  // lists; false with *error naming the first file that cannot be read.
  static bool LoadFiles(const std::vector<std::string>& paths, std::vector<FormPackageList>* out, std::string* error);

  const std::vector<std::unique_ptr<forms::FormDriver>>& Drivers() const { return Drivers_; }
  forms::FormDriver* Find(const std::string& name) const;

  // Every Callback call of every driver, in order.
  const std::vector<CallbackCall>& Calls() const { return Shared_.Calls; }
  void ClearCalls() { Shared_.Calls.clear(); }
  // The action request Callback returns for a question it handles
  // (EFI_BROWSER_ACTION_REQUEST_NONE unless set here).
  void SetActionRequest(EFI_QUESTION_ID id, EFI_BROWSER_ACTION_REQUEST request) { Shared_.Requests[id] = request; }

  // A script's platform command (the words after "hii"): add NAME starts
  // the dynamic driver NAME ("hii_add" {driver, status}); remove NAME takes
  // a driver's forms out of the HII Database and stops it; sendform NAME
  // and browser-edit NAME OFFSET VALUE are requests the driver carries out
  // at its next chance (sendform none: the first driver, with three lists
  // without forms). A name no driver has: "hii_command_failed".
  void Command(const std::vector<std::string>& args);
  // The boot phase's chance for pending SendForm requests.
  void RunBootPhaseRequests();

  // Writes the defaults of the forms into every store's variables,
  // "Setup" included. Host only: the drivers never do it on their own.
  EFI_STATUS WriteDefaults();

 private:
  Core& Core_;
  forms::DriverShared Shared_;
  std::vector<std::unique_ptr<forms::FormDriver>> Drivers_;
  std::vector<FormPackageList> Dynamic_;
};

}  // namespace emu
