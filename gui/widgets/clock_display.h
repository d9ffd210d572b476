// CClockDisplay: the live clock of the dashboard and the front panels: the
// time in large digits, the date and the English weekday name beside it,
// and a small button. It refreshes itself from the platform clock every
// 100 ms through a timer-manager callback; a click, Enter or its button
// raise its activate event (code 9), which opens the date and time dialog.
#pragma once

#include "gui/runtime/control/control.h"
#include "gui/runtime/time/timer_manager.h"

class CButton;
class CTextLabel;

class CClockDisplay : public CControl {
 public:
  // The labels (time 32, date and weekday 12, scaled, white, centred), the
  // 18 x 18 button at x 152 (scaled), the view focusable, and the tick
  // registered every 100 ms.
  explicit CClockDisplay(CView* Parent);
  // Unregisters the tick and frees the texts. The tick's own destruction
  // clears any slot still naming it, however the clock is destroyed.
  ~CClockDisplay() override;

  // Ignored while disabled or hidden; else Activate.
  VOID OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  // Hover (ignored while disabled or hidden): the state colours, and the
  // pointer passed on to the parent view.
  VOID OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  // Enter activates; other actions are the navigation keys.
  BOOLEAN OnKey(UINT32 Action) override;
  VOID OnSetFocus() override;
  VOID OnKillFocus() override;
  // Code 9 with no extra when the control reports events.
  VOID Activate() override;
  // The base tags, the button's images (377/382, 378/383), the font, then
  // one refresh with the labels laid out.
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  // The value is kept only: the clock shows the platform time.
  VOID SetValueData(VOID* Buffer, UINTN Size) override;
  // The state also on the button; state 2 hides the view.
  VOID SetState(UINT32 NewState) override;
  // The date label's view.
  CView* Reserved53() override;
  // Hover colour (316), else focused colour (314), else text colour (305)
  // on the three labels (not 0, and only a change); then a new layout.
  VOID ApplyStateColours() override;

  // One refresh of the three texts from the platform time (the tick's
  // work); nothing when the time cannot be read.
  VOID Tick();

  CButton* GetButton() const { return Button; }
  CTextLabel* GetDateLabel() const { return DateLabel; }
  CTextLabel* GetTimeLabel() const { return TimeLabel; }
  CTextLabel* GetWeekdayLabel() const { return WeekdayLabel; }
  UINT32 GetTimerHandle() const { return TimerHandle; }
  UINT64 GetWeekday() const { return Weekday; }

 private:
  class CClockTick : public CTimerCallback {
   public:
    explicit CClockTick(CClockDisplay* Owner) : Owner(Owner) {}
    VOID OnTimerCallback() override { Owner->Tick(); }

   private:
    CClockDisplay* Owner;
  };

  static VOID ButtonEvent(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra);
  // Reads the time; FALSE when GetTime fails.
  BOOLEAN ReadTime(EFI_TIME* Time);
  VOID ShowTexts(const EFI_TIME& Time);
  VOID LayOutLabels();
  VOID ShowButtonImage(UINT32 Record);

  CClockTick TickCallback{this};
  CButton* Button = nullptr;
  CTextLabel* DateLabel = nullptr;
  CTextLabel* TimeLabel = nullptr;
  CTextLabel* WeekdayLabel = nullptr;
  CHAR16* DateText = nullptr;
  CHAR16* TimeText = nullptr;
  CHAR16* WeekdayText = nullptr;
  UINT32 TimerHandle = kTimerHandleNone;
  UINT64 Weekday = 0;
};
