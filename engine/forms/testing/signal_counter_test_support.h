// Counts the wake-ups of listeners of signal GUIDs (the GUIDs that the
// engine installs and at once uninstalls to announce a moment), for tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/core/driver_globals.h"
#include "uefi/uefi_base.h"

namespace signaltest {

class SignalCounter {
 public:
  SignalCounter() = default;
  SignalCounter(const SignalCounter&) = delete;
  SignalCounter& operator=(const SignalCounter&) = delete;
  ~SignalCounter() { Close(); }
  // Stops counting; call it while the platform still runs.
  void Close() {
    for (Entry* e : Entries_) {
      gBS->CloseEvent(e->Event);
      delete e;
    }
    Entries_.clear();
  }
  // Starts counting the listeners' wake-ups for Guid.
  void Watch(const EFI_GUID& guid) {
    auto* e = new Entry{guid, nullptr, nullptr, 0};
    ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &Count, e, &e->Event), EFI_SUCCESS);
    ASSERT_EQ(gBS->RegisterProtocolNotify(&e->Guid, e->Event, &e->Registration), EFI_SUCCESS);
    Entries_.push_back(e);
  }
  size_t Runs(const EFI_GUID& guid) const {
    for (const Entry* e : Entries_) {
      if (memcmp(&e->Guid, &guid, sizeof guid) == 0) return e->Runs;
    }
    ADD_FAILURE() << "GUID not watched";
    return 0;
  }
  void Reset() {
    for (Entry* e : Entries_) e->Runs = 0;
  }

 private:
  struct Entry {
    EFI_GUID Guid;
    EFI_EVENT Event;
    VOID* Registration;
    size_t Runs;
  };
  static VOID EFIAPI Count(EFI_EVENT, VOID* context) { static_cast<Entry*>(context)->Runs++; }
  std::vector<Entry*> Entries_;
};

}  // namespace signaltest
