// Playing a script on platform time: see script_runner.h.
#include "emu/console/script_runner.h"

namespace emu {

ScriptRunner::~ScriptRunner() {
  if (Pending_) Target_.Cancel(PendingId_);
}

void ScriptRunner::Start() {
  if (Pending_) Target_.Cancel(PendingId_);
  Pending_ = false;
  Next_ = 0;
  if (Done()) return;
  ScheduleAt(Target_.NowNs());
}

// The closure stays within std::function's inline storage: a boot ended
// from a command unwinds without running destructors.
void ScriptRunner::ScheduleAt(uint64_t atNs) {
  PendingId_ = Target_.Schedule(atNs, [this, atNs] { RunFrom(atNs); });
  Pending_ = true;
}

// Runs commands up to the next wait, then schedules the rest after it. The
// time of a command is the planned one, not when the timer happened to fire.
void ScriptRunner::RunFrom(uint64_t atNs) {
  Pending_ = false;
  const auto& cmds = Script_.Commands();
  while (Next_ < cmds.size()) {
    const ScriptCommand& cmd = cmds[Next_++];
    if (cmd.Op == ScriptOp::Wait) {
      uint64_t next = atNs + cmd.WaitMs * 1000000ULL;
      if (Next_ < cmds.size()) ScheduleAt(next);
      return;
    }
    if (cmd.Op == ScriptOp::Stop) Next_ = cmds.size();
    Execute(cmd);
  }
}

void ScriptRunner::Execute(const ScriptCommand& cmd) {
  switch (cmd.Op) {
    case ScriptOp::Key:
    case ScriptOp::Type:
      for (const EFI_KEY_DATA& k : cmd.Keys) Target_.ScriptKey(k);
      break;
    case ScriptOp::Screenshot:
      Target_.ScriptScreenshot(cmd.Path);
      break;
    case ScriptOp::PointerMove:
      Target_.ScriptPointerMove(cmd.X, cmd.Y);
      break;
    case ScriptOp::PointerDown:
    case ScriptOp::PointerUp:
      Target_.ScriptPointerButton(cmd.Button, cmd.Op == ScriptOp::PointerDown);
      break;
    case ScriptOp::PointerClick:
      Target_.ScriptPointerMove(cmd.X, cmd.Y);
      Target_.ScriptPointerButton(cmd.Button, true);
      Target_.ScriptPointerButton(cmd.Button, false);
      break;
    case ScriptOp::DumpScreen:
      Target_.ScriptDumpScreen();
      break;
    case ScriptOp::Stop:
      Target_.ScriptStop();
      break;
    case ScriptOp::Platform:
      Target_.ScriptPlatform(cmd.Args);
      break;
    case ScriptOp::Wait:
      break;
  }
}

}  // namespace emu
