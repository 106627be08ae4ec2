// Test entry for GUI tests: the offscreen platform unless a display is asked for, and a runtime
// directory of the test's own, so instance locks never meet a running program or another test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char runtime[] = "/tmp/gui-test-runtime-XXXXXX";
  if (mkdtemp(runtime) != nullptr) setenv("XDG_RUNTIME_DIR", runtime, 1);
  testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return status;
}
