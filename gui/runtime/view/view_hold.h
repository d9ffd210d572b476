// CViewHold: a reference on a view for the length of a call into it, so
// that a handler that releases the view does not free it under the caller.
#pragma once

#include "gui/runtime/view/view.h"

class CViewHold {
 public:
  explicit CViewHold(CView* View) : View(View) {
    if (View != nullptr) View->AddRef();
  }
  ~CViewHold() {
    if (View != nullptr) View->Release();
  }
  CViewHold(const CViewHold&) = delete;
  CViewHold& operator=(const CViewHold&) = delete;

 private:
  CView* View;
};
