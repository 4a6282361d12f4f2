#include <cstdlib>

#include <gtest/gtest.h>

#ifdef WAVRO_TEST_GUI
#include <QApplication>
#endif

#include "tests/support/testdirs.h"

int main(int argc, char** argv) {
  // No display in tests; a caller may still choose another platform.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new wavro::test::PerTestFolders);
#ifdef WAVRO_TEST_GUI
  QApplication app(argc, argv);
#endif
  return RUN_ALL_TESTS();
}
