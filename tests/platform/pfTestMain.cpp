// The main of the platform tests: the program's own application class on the offscreen platform, so that
// its event delivery is what the tests see.
#include "pfApplication.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  TGuardedApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
