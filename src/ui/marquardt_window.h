// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QAction;
class QPushButton;
class QRadioButton;
class QTableWidget;

#include "core/export/results_csv.h"
#include "core/nonlinear/marquardt.h"

namespace nalvi {

struct AppContext;
class ReportView;

// frmMarq, opened by "Métodos > No Lineales > Marquardt-Levenberg": the fit with its iteration report, parameter,
// variance-covariance and correlation grids, R-squared and the growth curve.
class MarquardtWindow : public QWidget {
 public:
  explicit MarquardtWindow(AppContext& ctx);

  // The report box as the fit wrote it: its text with CR LF line ends, the
  // same characters nalvi-cli prints.
  QString reportText() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void realizar();  // Command1
  void grafico();   // Command2
  void sugerir();   // fills the initial values with the suggested start
  void forgetResults();
  void showStandardErrorWarning(Modo modo);  // after a new load: the results were of the file before

  AppContext& ctx_;
  QButtonGroup* modes_ = nullptr;
  QRadioButton* optNpn_ = nullptr;
  QRadioButton* optPn_ = nullptr;
  QPushButton* command1_ = nullptr;
  QPushButton* command2_ = nullptr;
  QLineEdit* text2_ = nullptr;
  QLineEdit* text3_ = nullptr;
  QLineEdit* text4_ = nullptr;
  QLineEdit* txtR2_ = nullptr;
  QLabel* r2Centred_ = nullptr;  // "R-Cuadrada centrada: ..." under R-Cuadrada
  QLabel* seWarning_ = nullptr;  // weighted means per age: the errors are too small
  QTableWidget* grid1_ = nullptr;
  QTableWidget* grid2_ = nullptr;
  QTableWidget* grid3_ = nullptr;
  ReportView* text1_ = nullptr;
  bool focusSet_ = false;
  QAction* saveResults_ = nullptr;
  QAction* saveReport_ = nullptr;
  ResultsTable results_;  // of the last completed "Realizar"
  QString resultsPath_;   // the data file of the results shown
};

}  // namespace nalvi
