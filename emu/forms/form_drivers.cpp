// The board's form drivers as one platform module: see form_drivers.h.
#include "emu/forms/form_drivers.h"

#include <fstream>
#include <iterator>

namespace emu {

// Each driver keeps a pointer to Shared_, which is declared before Drivers_ and so outlives them;
// calls of all drivers land in one list in the order they happen.
FormDrivers::FormDrivers(Core& core, std::vector<FormPackageList> lists, std::vector<FormPackageList> dynamic)
    : Core_(core), Dynamic_(std::move(dynamic)) {
  for (FormPackageList& list : lists) {
    // Copied first, since the list is moved into the driver and the failure record still needs the
    // name.
    std::string name = list.Name;
    auto driver = std::make_unique<forms::FormDriver>(core, std::move(list), &Shared_);
    EFI_STATUS s = driver->Start();
    if (EFI_ERROR(s)) {
      core.GetRecorder().Event("form_driver_failed", {{"driver", name}, {"status", (uint64_t)s}});
      continue;
    }
    Drivers_.push_back(std::move(driver));
  }
}

// Drivers go in the reverse order of their start.
FormDrivers::~FormDrivers() {
  while (!Drivers_.empty()) Drivers_.pop_back();
}

bool FormDrivers::LoadFiles(const std::vector<std::string>& paths, std::vector<FormPackageList>* out,
                            std::string* error) {
  // Filled locally and handed over at the end, so a file that fails leaves *out as it was.
  std::vector<FormPackageList> lists;
  for (const std::string& path : paths) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
      *error = "cannot open " + path;
      return false;
    }
    FormPackageList list;
    size_t slash = path.rfind('/');
    // The driver is named by what follows the last slash: a/b/setup.hii gives setup.hii.
    list.Name = slash == std::string::npos ? path : path.substr(slash + 1);
    list.Bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    lists.push_back(std::move(list));
  }
  *out = std::move(lists);
  return true;
}

// The pointer is borrowed and ends with the driver, for instance at a remove command.
forms::FormDriver* FormDrivers::Find(const std::string& name) const {
  for (const auto& d : Drivers_)
    if (d->Name() == name) return d.get();
  return nullptr;
}

void FormDrivers::Command(const std::vector<std::string>& args) {
  // args[0] is not looked at; the subcommand is args[1] and the driver name args[2].
  std::string sub = args.size() > 1 ? args[1] : "";
  std::string name = args.size() > 2 ? args[2] : "";
  auto failed = [&](const char* why) {
    Core_.GetRecorder().Event("hii_command_failed", {{"command", sub}, {"driver", name}, {"reason", why}});
  };
  if (sub == "add") {
    if (Find(name) != nullptr) return failed("already published");
    for (auto it = Dynamic_.begin(); it != Dynamic_.end(); ++it) {
      if (it->Name != name) continue;
      // The list is copied, not moved, so the same name can be added again after a remove.
      auto driver = std::make_unique<forms::FormDriver>(Core_, *it, &Shared_);
      EFI_STATUS s = driver->Start();
      Core_.GetRecorder().Event("hii_add", {{"driver", name}, {"status", (uint64_t)s}});
      // A driver that fails to start is destroyed on return; hii_add has already recorded its
      // status.
      if (!EFI_ERROR(s)) Drivers_.push_back(std::move(driver));
      return;
    }
    return failed("no such dynamic forms package");
  }
  // Tested before the lookup, because "none" stands for the first driver and not for a name.
  if (sub == "sendform" && name == "none") {
    if (Drivers_.empty()) return failed("no form driver");
    Drivers_.front()->RequestSendForm(true);
    return;
  }
  forms::FormDriver* driver = Find(name);
  if (driver == nullptr) return failed("no such form driver");
  if (sub == "remove") {
    // Done before the driver is destroyed, so that hii_remove is recorded; the driver goes
    // whatever the status.
    driver->Unpublish();
    for (auto it = Drivers_.begin(); it != Drivers_.end(); ++it)
      if (it->get() == driver) {
        // This destroys the driver and invalidates the iterator, hence the break; the pointer must
        // not be used afterwards.
        Drivers_.erase(it);
        break;
      }
  } else if (sub == "sendform") {
    driver->RequestSendForm(false);
  } else if (sub == "browser-edit" && args.size() == 5) {
    // Both numbers are read as decimal, though the driver writes them to the browser in hex.
    driver->RequestBrowserEdit((uint16_t)std::stoul(args[3]), (uint8_t)std::stoul(args[4]));
  } else {
    failed("unknown command");
  }
}

void FormDrivers::RunBootPhaseRequests() {
  // Only SendForm requests run here; a pending browser edit keeps waiting for a Callback.
  for (const auto& d : Drivers_) d->RunBootPhaseRequests();
}

EFI_STATUS FormDrivers::WriteDefaults() {
  for (const auto& d : Drivers_) {
    EFI_STATUS s = d->WriteDefaults();
    // Stops at the first failure; what earlier drivers wrote stays in NVRAM.
    if (EFI_ERROR(s)) return s;
  }
  return EFI_SUCCESS;
}

}  // namespace emu
