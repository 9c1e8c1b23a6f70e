// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <vector>

#include "core/export/results_csv.h"

namespace nalvi {

struct AppContext;
class ChartView;
class SaveIcon;
struct Workspace;
class Canvas;

// What tells the four method windows apart.
struct MethodKind {
  const char* name;  // window objectName: frmfordw, frmgul, frmgulh, frmbevh
  const char* caption;
  const char* run_name;  // the Realizar button: cmdfordw, cmdgul, cmdgulh, cmdbevh
  void (*compute)(Workspace&);
  void (*draw)(Canvas&, Workspace&);
  // Slope check: b_reg >= slope_limit is rejected with this warning (none when
  // slope_message is null).
  double slope_limit;
  const char* slope_message;
  const char* slope_title;
};

// One linear-method window (frmfordw, frmgul, frmgulh, frmbevh), opened by
// "Métodos > Lineales > <method>": results on the left, the chart on the right. The
// Realizar click runs the method on the loaded observations, shows the
// results rounded to 4 decimals and draws the chart; failures are reported
// and nothing is rolled back.
class MethodWindow : public QWidget {
  Q_OBJECT
 public:
  MethodWindow(AppContext& ctx, const MethodKind& kind);

  ChartView* chart() const { return chart_; }

 private:
  void realizar();
  void showGrowthCurve();
  void proposeLinf();
  void meansToggled();
  void showChecks();
  QLineEdit* addBox(const char* name, int left, int top, bool grey, bool read_only);
  QLabel* addLabel(const char* name, const char* text, int left, int top, int width);

  AppContext& ctx_;
  const MethodKind& kind_;
  bool bevh_ = false;
  QLineEdit* txtK_ = nullptr;
  QLineEdit* txtLinf_ = nullptr;
  QLineEdit* txtT0_ = nullptr;
  QLineEdit* txtA_ = nullptr;
  QLineEdit* txtB_ = nullptr;
  QLineEdit* txtR2_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* graph_ = nullptr;
  QCheckBox* means_ = nullptr;        // "Usar medias por edad"
  QPlainTextEdit* checks_ = nullptr;  // the data checks, hidden when there are none
  ChartView* chart_ = nullptr;
  QAction* saveResults_ = nullptr;
  std::vector<ResultValue> results_;  // of the last completed "Realizar"
};

}  // namespace nalvi
