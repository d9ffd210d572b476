// The board's form drivers as one platform module: see form_drivers.h.
#include "emu/forms/form_drivers.h"

#include <fstream>
#include <iterator>

namespace emu {

FormDrivers::FormDrivers(Core& core, std::vector<FormPackageList> lists) {
  for (FormPackageList& list : lists) {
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
  std::vector<FormPackageList> lists;
  for (const std::string& path : paths) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
      *error = "cannot open " + path;
      return false;
    }
    FormPackageList list;
    size_t slash = path.rfind('/');
    list.Name = slash == std::string::npos ? path : path.substr(slash + 1);
    list.Bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    lists.push_back(std::move(list));
  }
  *out = std::move(lists);
  return true;
}

forms::FormDriver* FormDrivers::Find(const std::string& name) const {
  for (const auto& d : Drivers_)
    if (d->Name() == name) return d.get();
  return nullptr;
}

EFI_STATUS FormDrivers::WriteDefaults() {
  for (const auto& d : Drivers_) {
    EFI_STATUS s = d->WriteDefaults();
    if (EFI_ERROR(s)) return s;
  }
  return EFI_SUCCESS;
}

}  // namespace emu
