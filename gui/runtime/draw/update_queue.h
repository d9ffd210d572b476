// CDelegate and CUpdateQueue: deferred updates. A delegate watches view
// properties as a subscriber; a change marks it pending, and the loop's
// flush of the queue runs each pending delegate's Invoke once, however many
// changes marked it in the pass.
#pragma once

#include "gui/runtime/view/view_subscriber.h"

class CUpdateQueue;

// Reference counts: a delegate starts with 1 (its creator's); a view that
// holds it as subscriber adds one. The last Release runs the deleting
// destructor, which unlinks it from the queue.
class CDelegate : public CViewSubscriber {
 public:
  // Linked at the head of the update queue, not pending.
  CDelegate();

  VOID AddRef() override;       // slot 0
  VOID Release() override;      // slot 1: at 0 the delegate is destroyed
  VOID MarkPending() override;  // slot 2: pending, and the queue with it
  // Slot 3, the deleting destructor (two compiler entries): unlinks the
  // delegate. Prefer Release.
  virtual ~CDelegate();
  // Slot 4: the update. Nothing in the base; subclasses override it.
  virtual VOID Invoke();

  BOOLEAN GetIsPending() const { return IsPending; }
  INT32 GetRefCount() const { return RefCount; }
  VOID* GetOwner() const { return Owner; }
  UINTN GetParam() const { return Param; }
  CDelegate* GetNext() const { return Next; }
  CDelegate* GetPrev() const { return Prev; }

  CDelegate(const CDelegate&) = delete;
  CDelegate& operator=(const CDelegate&) = delete;

 protected:
  BOOLEAN IsPending = FALSE;
  CDelegate* Prev = nullptr;
  CDelegate* Next = nullptr;
  INT32 RefCount = 1;
  VOID* Owner = nullptr;  // the object to update, set by the subclass
  UINTN Param = 0;        // set by the subclass

 private:
  friend class CUpdateQueue;
  BOOLEAN Linked = FALSE;
};

// Bounds one flush: a set of delegates that keep marking one another are
// cut off after this many walks and finish in the next pass.
constexpr UINT32 kUpdateQueueMaxWalks = 64;

class CUpdateQueue {
 public:
  // While some delegate is pending: clears the queue's mark and walks the
  // list from the head, running Invoke of every pending delegate (its mark
  // cleared first). An Invoke that marks delegates again makes the walk
  // repeat, up to kUpdateQueueMaxWalks walks. The walk holds a reference on
  // the delegate it calls and on the next one, so an Invoke may release or
  // destroy any delegate, itself included, and may create new ones (linked
  // at the head, run in the next walk).
  VOID Flush();

  BOOLEAN IsPending() const { return Pending; }
  CDelegate* GetHead() const { return Head; }
  UINT32 GetLength() const;

  // Unlinks every delegate (tests, and a new session). The delegates stay
  // alive with their owners; destroying them later touches no list.
  VOID Reset();

 private:
  friend class CDelegate;
  friend CUpdateQueue* GetUpdateQueue();
  CUpdateQueue() = default;
  ~CUpdateQueue() = default;

  VOID Link(CDelegate* Delegate);
  VOID Unlink(CDelegate* Delegate);
  // One walk from the head.
  VOID Walk();

  BOOLEAN Pending = FALSE;
  CDelegate* Head = nullptr;
};

// The singleton, created on first use with an empty list; never freed,
// never null.
CUpdateQueue* GetUpdateQueue();

// The loop's step: GetUpdateQueue()->Flush().
VOID FlushUpdateQueue();
