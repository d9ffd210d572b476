// CViewSubscriber: what a view needs of the objects that watch its
// properties (the update queue's delegates derive from it): a reference pair
// and the notification a view raises when a watched property changes.
#pragma once

#include "uefi/uefi_base.h"

// Notification values a view passes to its subscribers (CView::Notify); a
// subscriber is told when its mask shares a bit with the value.
enum : UINT32 {
  kViewNotifyX = 1,
  kViewNotifyY = 2,
  kViewNotifyWidth = 4,
  kViewNotifyHeight = 8,
  kViewNotifyLayoutPass = 16,
  kViewNotifyBroughtToFront = 17,
  kViewNotifyLayoutRerun = 18,
};

class CViewSubscriber {
 public:
  virtual VOID AddRef() = 0;       // slot 0: one more reference
  virtual VOID Release() = 0;      // slot 1: one reference less; the last one frees the object
  virtual VOID MarkPending() = 0;  // slot 2: a watched property changed

 protected:
  ~CViewSubscriber() = default;
};
