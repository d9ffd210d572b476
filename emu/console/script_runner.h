// ScriptRunner: plays a Script on platform time. Each command runs from a
// host timer of the target (Core::ScheduleHost in the platform); a `wait`
// moves the time of the commands after it, so the same script runs alike on
// the virtual and on the real clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "emu/console/script.h"

namespace emu {

// What a running script acts on.
class ScriptTarget {
 public:
  virtual ~ScriptTarget() = default;
  virtual uint64_t NowNs() = 0;
  // Runs fn once platform time reaches atNs; returns an id for Cancel.
  virtual uint64_t Schedule(uint64_t atNs, std::function<void()> fn) = 0;
  virtual void Cancel(uint64_t id) = 0;
  virtual void ScriptKey(const EFI_KEY_DATA& key) = 0;
  virtual void ScriptScreenshot(const std::string& relativePath) = 0;
  virtual void ScriptPointerMove(int32_t x, int32_t y) = 0;
  virtual void ScriptPointerButton(PointerButton button, bool down) = 0;
  virtual void ScriptDumpScreen() = 0;
  // A command of a platform module (ScriptCommand::Args).
  virtual void ScriptPlatform(const std::vector<std::string>& args) = 0;
  // Ends the boot; may not return.
  virtual void ScriptStop() = 0;
};

class ScriptRunner {
 public:
  ScriptRunner(ScriptTarget& target, Script script) : Target_(target), Script_(std::move(script)) {}
  // Cancels the pending timer, if any.
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // Schedules the first commands at the current platform time.
  void Start();
  bool Done() const { return Next_ >= Script_.Commands().size(); }
  // Index of the next command to run.
  size_t NextCommand() const { return Next_; }

 private:
  void ScheduleAt(uint64_t atNs);
  void RunFrom(uint64_t atNs);
  void Execute(const ScriptCommand& cmd);

  ScriptTarget& Target_;
  Script Script_;
  size_t Next_ = 0;
  bool Pending_ = false;
  uint64_t PendingId_ = 0;
};

}  // namespace emu
