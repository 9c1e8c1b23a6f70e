// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace nalvi {

struct AppContext;
class ChartView;
class SaveIcon;

// frmgraph, opened by "Gráfico" in the Marquardt window and "Gráfico VB" in
// the linear-method windows: one von Bertalanffy curve for the parameters its
// opener sets, drawn once over the loaded observations when it loads.
class GrowthCurveWindow : public QWidget {
  Q_OBJECT
 public:
  explicit GrowthCurveWindow(AppContext& ctx, QWidget* parent = nullptr);

  // Set by the opener before the window loads.
  double parama = 0.0;  // L_inf
  double paramb = 0.0;  // K
  double paramc = 0.0;  // t0

  // Fills the text boxes, then draws the chart. Runs once; showing the window
  // runs it when the opener has not.
  void load();
  ChartView* chart() const { return picture1_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void saveChart();

  AppContext& ctx_;
  bool loaded_ = false;
  QLabel* label1_;
  QLineEdit* text1_;
  QLabel* label2_;
  QLineEdit* text2_;
  QLabel* label3_;
  QLineEdit* text3_;
  SaveIcon* imgSave_;
  QPushButton* command1_;
  ChartView* picture1_;
};

}  // namespace nalvi
