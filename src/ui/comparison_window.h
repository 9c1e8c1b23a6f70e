// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace nalvi {

struct AppContext;
struct Workspace;
class ChartView;

// frmvonb, opened by "Estimación > von Bertalanffy": the growth parameters of
// one linear method, the parameter that method lacks typed or computed, and
// the growth curve for the values as displayed.
class ComparisonWindow : public QWidget {
  Q_OBJECT
 public:
  explicit ComparisonWindow(AppContext& ctx, QWidget* parent = nullptr);
  ChartView* chart() const { return picture1_; }

 private:
  void load();
  // Ford-Walford, Gulland and Gulland-Holt differ only in the computation.
  void runMethod(void (*metodo)(Workspace&));
  void runBevertonHolt();
  void drawChart();
  // Locked boxes are grey (the button face), editable ones white.
  void setLocked(QLineEdit* box, bool locked);

  AppContext& ctx_;
  QLabel* lbltitle_;
  QRadioButton* optFw_;
  QRadioButton* optGul_;
  QRadioButton* optGh_;
  QRadioButton* optBh_;
  QButtonGroup* options_;
  QLabel* lbltitle1_;
  QLabel* lblK_;
  QLineEdit* txtK_;
  QLabel* lblLinf_;
  QLineEdit* txtLinf_;
  QLabel* lblT0_;
  QLineEdit* txtT0_;
  QPushButton* cmdGra_;
  ChartView* picture1_;
};

}  // namespace nalvi
