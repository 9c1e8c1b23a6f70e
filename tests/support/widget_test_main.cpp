// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of the widget tests: a QApplication on the offscreen platform,
// with a comma-decimal locale so that any locale leak shows up as a failure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
  QApplication app(argc, argv);
  std::setlocale(LC_ALL, "es_ES.UTF-8");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
