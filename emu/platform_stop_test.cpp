// A run of velk-emu gives back every host allocation of its own, however
// the run ends: a script stop at the first tick (while the drivers load),
// on the power-on screen or after a setup session, and a boot that the
// operating system takes over. The program runs as a child process with
// leak detection on, so that the sanitizer build checks the whole run up to
// the process's exit.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/testing/test_case_dir.h"
#include "gtest/gtest.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELK_LEAK_CHECKED 1
#endif
#endif

namespace {

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct StopCase {
  const char* Name;
  const char* Script;  // null: no script
  const char* Ending;  // what the program says of the last boot's end
};

// Each run keeps its NVRAM and drive images in memory (--no-nvram) and
// writes its screenshot into a directory of its own.
TEST(PlatformStop, EveryEndOfARunGivesBackThePlatformsMemory) {
#ifndef VELK_LEAK_CHECKED
  GTEST_SKIP() << "leaks are only found in the sanitizer build";
#endif
  const StopCase cases[] = {
      {"first-tick", "stop\n", "script_stop"},
      {"power-on-screen", "wait 1500\nstop\n", "script_stop"},
      {"os-boot", nullptr, "os_boot"},
      // The session is left with ESC and its confirmation; the boot then
      // goes on to the operating system.
      {"after-setup", "wait 3000\nkey DEL\nwait 4000\nkey ESC\nwait 1000\nkey ENTER\nwait 8000\nstop\n", "os_boot"},
  };
  testdir::TestCaseDir dir;
  for (const StopCase& c : cases) {
    std::string out = dir.Path(c.Name);
    ASSERT_TRUE(std::filesystem::create_directories(out)) << out;
    std::string cmd = "ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS= " + Quote(VELK_EMU) +
                      " --headless --virtual-clock --no-nvram --out " + Quote(out);
    if (c.Script) {
      std::ofstream(out + "/script.txt") << c.Script;
      cmd += " --script " + Quote(out + "/script.txt");
    }
    cmd += " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.Name << ": status " << status << "\n" << output;
    EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << c.Name << "\n" << output;
    EXPECT_NE(output.find(std::string("the last ended: ") + c.Ending), std::string::npos)
        << c.Name << ": the run did not end as the case says\n"
        << output;
  }
}

}  // namespace
