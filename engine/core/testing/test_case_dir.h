// A directory of its own for every test case. `ctest -j` runs each test
// case as a process of its own, and two builds may run their tests at the
// same time, so no test writes a fixed name under the shared temporary
// directory: it writes into <TempDir>/<suite>.<test>-<pid>/, made empty
// when the object is made. When the test case has passed by the time the
// object goes away, the directory goes with its files; when it failed, the
// directory is kept (its screenshots can be looked at) and its path is
// printed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

namespace testdir {

// "<suite>.<test>" of the running test case, every character that is not a
// letter, digit, '.', '_' or '-' (parameter separators) made '_'.
inline std::string CurrentCaseName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info == nullptr ? "no-test" : std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') c = '_';
  }
  return name;
}

class TestCaseDir {
 public:
  TestCaseDir() : Dir_(::testing::TempDir() + CurrentCaseName() + "-" + std::to_string(getpid())) {
    std::error_code ignored;
    std::filesystem::remove_all(Dir_, ignored);
    std::filesystem::create_directories(Dir_, ignored);
  }
  ~TestCaseDir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info != nullptr && info->result() != nullptr && info->result()->Failed()) {
      std::printf("the failed test's files are kept in %s\n", Dir_.c_str());
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(Dir_, ignored);
  }
  TestCaseDir(const TestCaseDir&) = delete;
  TestCaseDir& operator=(const TestCaseDir&) = delete;

  // The directory, without a trailing '/'.
  const std::string& Dir() const { return Dir_; }
  // A file name inside it.
  std::string Path(const std::string& name) const { return Dir_ + "/" + name; }

 private:
  std::string Dir_;
};

}  // namespace testdir
