// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/models/comparison.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace nalvi {

struct AppContext;
class PlotView;

// frmModelos, "Estimación > Modelos de crecimiento...": the loaded data fitted
// by the chosen growth models, compared by AICc with Akaike weights, and the
// model-averaged L_inf and mean lengths; one chart with the data and every
// curve, the residuals of each model, and the full analysis of the model
// chosen in the table. "Comparar" reads the loaded data afresh and fits on a
// worker thread (the bootstrap with progress and "Cancelar"); the window
// only reads controls, calls the core and writes the results.
class GrowthModelsWindow : public QWidget {
 public:
  explicit GrowthModelsWindow(AppContext& ctx);
  ~GrowthModelsWindow() override;

  const std::optional<models::Comparison>& result() const { return result_; }
  // "Comparar": reads the controls and starts the fits; a refused entry or
  // data is told through the platform seam and leaves the previous results.
  void compare();
  // "Cancelar": the run stops and its results are dropped; the previous
  // results stay.
  void cancel();
  bool running() const { return job_ != nullptr; }
  // Waits for the run and shows its results (tests; a dialog never waits).
  void waitForRun();

  // "Análisis completo": the full analysis of the model in the table's
  // current row, in the window frmAnalisisModelo.
  void openAnalysis();
  // "Copiar": the whole table with its header (Ctrl+C copies the selection).
  void copyTable();
  // "Guardar resultados...": the comparison table as CSV.
  void saveResults();

  PlotView* chart() const { return chart_; }
  PlotView* residualsChart() const { return residuals_; }

 private:
  struct Job;

  void poll();
  void finish();
  void setRunning(bool on);
  void showResult();
  void showResiduals();
  void forget();

  AppContext& ctx_;
  std::map<std::string, QCheckBox*> models_;
  QComboBox* error_ = nullptr;
  QCheckBox* weighted_ = nullptr;
  QLineEdit* level_ = nullptr;
  QLineEdit* bootstrap_ = nullptr;
  QLineEdit* seed_ = nullptr;
  QLineEdit* l0_ = nullptr;
  QLineEdit* ages_ = nullptr;
  QLineEdit* lengths_ = nullptr;
  QPushButton* compare_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* analysis_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* save_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QTableWidget* table_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  PlotView* chart_ = nullptr;
  QComboBox* residualModel_ = nullptr;
  PlotView* residuals_ = nullptr;
  QPlainTextEdit* averaging_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* timer_ = nullptr;
  std::unique_ptr<Job> job_;
  std::optional<models::Comparison> result_;
  analysis::Sample sample_;  // what the shown result was fitted to
  double level_value_ = 0.95;
};

// frmAnalisisModelo: the full analysis of one fitted model, as `nalvi-cli
// analisis --modelo M` prints it (read-only, copyable), its parameter table
// and its chart with the bands. One window, showing the last model asked.
class ModelAnalysisWindow : public QWidget {
 public:
  explicit ModelAnalysisWindow(AppContext& ctx);
  void setFit(const models::ModelFit& f, const analysis::Sample& sample, double level);

 private:
  AppContext& ctx_;
  QPlainTextEdit* report_ = nullptr;
  QTableWidget* params_ = nullptr;
  PlotView* chart_ = nullptr;
};

}  // namespace nalvi
