/*
 * Runs the GoogleTest suite with fresh folders for each test and, in GUI builds, a Qt application.
 */
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#ifdef WAVRO_TEST_GUI
#include <QApplication>
#endif

#include "tests/support/testdirs.h"

int main(int argc, char** argv) {
  // No display in tests; a caller may still choose another platform.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  bool deathTestChild = false;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0) deathTestChild = true;
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(
      new wavro::test::PerTestFolders(deathTestChild));
  // Declared before the application, so it is destroyed after it: Qt has a runtime folder for its
  // whole life.
  const wavro::test::ProgramRuntimeFolder runtime;
#ifdef WAVRO_TEST_GUI
  QApplication app(argc, argv);
#endif
  return RUN_ALL_TESTS();
}
