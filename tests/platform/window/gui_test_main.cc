// Test entry for GUI tests: the offscreen platform unless a display is asked for, a runtime
// directory of the test's own, so instance locks never meet a running program or another test,
// and no records cache (see tests/support/child_process.cc).
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/temporary_folder.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TemporaryFolder runtime("gui-test-runtime");
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  setenv("XDG_CACHE_HOME", POMREL_TEST_CACHE_HOME, 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
