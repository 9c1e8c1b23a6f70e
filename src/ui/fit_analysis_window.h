// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/analysis/fit_analysis.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;
class QTimer;

namespace nalvi {

struct AppContext;
class PlotView;

// frmAnalisis, opened by "Estimación > Análisis del ajuste...": the fit
// analysis of the loaded data (data checks, suggested start, the exact
// optimum, Wald, profile and bootstrap intervals, fit measures, residual
// diagnostics) with the growth chart and its bands and two residual charts.
// "Calcular" reads the loaded data afresh; the bootstrap runs on a worker
// thread with a progress bar and "Cancelar". Loading a data file drops the
// results shown, which belonged to the data that were replaced.
class FitAnalysisWindow : public QWidget {
 public:
  explicit FitAnalysisWindow(AppContext& ctx);
  ~FitAnalysisWindow() override;

  // Whether results are shown, and whether a run is going on.
  bool hasResults() const { return result_.has_value(); }
  bool running() const { return job_ != nullptr; }
  // Blocks until the current run, if any, has finished and is shown (tests,
  // and closing the window).
  void waitForRun();
  // The summary as shown in its text box.
  QString summaryText() const;

 private:
  struct Job;

  void calcular();
  void cancelar();
  void poll();
  void finish();
  void dataLoaded();
  void clearResults(const QString& why);
  void showResult(const analysis::AnalysisResult& r);
  void fillTable(const analysis::AnalysisResult& r);
  void fillAgeResiduals(const analysis::AnalysisResult& r);
  QString summary(const analysis::AnalysisResult& r) const;
  void describeData();
  void setRunning(bool on);
  void saveResults();

  AppContext& ctx_;
  QLabel* data_ = nullptr;  // which data are loaded / were analysed
  QRadioButton* optNpn_ = nullptr;
  QRadioButton* optPn_ = nullptr;
  QLineEdit* txtLinf_ = nullptr;
  QLineEdit* txtK_ = nullptr;
  QLineEdit* txtT0_ = nullptr;
  QLineEdit* txtLevel_ = nullptr;
  QLineEdit* txtBootstrap_ = nullptr;
  QLineEdit* txtSeed_ = nullptr;
  QPushButton* calcular_ = nullptr;
  QPushButton* cancelar_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QTabWidget* resultTabs_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPlainTextEdit* checks_ = nullptr;
  QTableWidget* ageTable_ = nullptr;
  QLabel* runs_ = nullptr;
  QPlainTextEdit* summary_ = nullptr;
  QTabWidget* chartTabs_ = nullptr;
  PlotView* growth_ = nullptr;
  PlotView* byAge_ = nullptr;
  PlotView* byFitted_ = nullptr;
  QTimer* poll_ = nullptr;

  std::unique_ptr<Job> job_;
  std::optional<analysis::AnalysisResult> result_;
  QString analysedPath_;  // the file the shown results came from
  bool saved_ = false;    // the shown results were written by "Guardar resultados..."
};

// The table as CSV: its header line, then every row as shown, CR LF line
// ends. A field holding the separator, a quote or a line break is quoted.
QString results_csv(const QTableWidget* table, QChar separator);

}  // namespace nalvi
