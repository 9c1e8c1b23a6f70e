// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/lfq/elefan.h"
#include "core/lfq/elefan_search.h"
#include "core/lfq/length_frequency.h"
#include "core/lfq/powell_wetherall.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTimer;

namespace nalvi {

struct AppContext;
class PlotView;

// frmFrecuencias, "Frecuencias de tallas": length-frequency samples (kept
// apart from the age-length data) as a table and as histograms; ELEFAN with
// its restructuring, a search (response surface, simulated annealing or the
// genetic algorithm), the region near the best score and an optional
// bootstrap on a worker thread with progress and "Cancelar"; Powell-Wetherall.
class LengthFrequencyWindow : public QWidget {
 public:
  explicit LengthFrequencyWindow(AppContext& ctx);
  ~LengthFrequencyWindow() override;

  // Asks for a file through the platform seam, then how to read it in the
  // import dialog, whose "Aceptar" reads it.
  void openFile();
  // The import dialog for `path`, with the detected settings.
  void chooseSettings(const QString& path);
  // Reads `path` with the detected settings, without asking; a failure is
  // shown through the seam. True when read.
  bool loadFile(const QString& path);

  bool hasData() const { return data_.has_value(); }
  bool hasResults() const { return result_.has_value(); }
  bool running() const { return job_ != nullptr; }
  void waitForRun();

 private:
  struct Job;

  bool load(const QString& path, const std::string& bytes, const lfq::ReadOptions& options);
  void calcular();
  void cancelar();
  void poll();
  void finish();
  void powellWetherall();
  void showData();
  void showResult();
  void saveResults();
  void setRunning(bool on);
  std::string csvText(char sep) const;

  AppContext& ctx_;
  std::optional<lfq::LengthFrequency> data_;
  std::optional<lfq::Restructured> restructured_;
  std::optional<lfq::SearchResult> result_;
  std::optional<lfq::LfqBootstrap> boot_;
  std::optional<lfq::PowellWetherall> pw_;
  std::unique_ptr<Job> job_;

  QLabel* file_ = nullptr;
  QLineEdit* txtWidth_ = nullptr;
  QLineEdit* txtMa_ = nullptr;
  QCheckBox* chkSqrt_ = nullptr;
  QComboBox* cboSearch_ = nullptr;
  QLineEdit* txtLinfMin_ = nullptr;
  QLineEdit* txtLinfMax_ = nullptr;
  QLineEdit* txtKMin_ = nullptr;
  QLineEdit* txtKMax_ = nullptr;
  QCheckBox* chkSeasonal_ = nullptr;
  QLineEdit* txtSeed_ = nullptr;
  QLineEdit* txtFraction_ = nullptr;
  QLineEdit* txtBootstrap_ = nullptr;
  QPushButton* calcular_ = nullptr;
  QPushButton* cancelar_ = nullptr;
  QPushButton* guardar_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QLineEdit* txtFrom_ = nullptr;
  QLineEdit* txtTo_ = nullptr;
  QPushButton* pwButton_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QTableWidget* dataTable_ = nullptr;
  QTableWidget* results_ = nullptr;
  PlotView* raw_ = nullptr;
  PlotView* restructuredView_ = nullptr;
  PlotView* surface_ = nullptr;
  PlotView* pwView_ = nullptr;
  QTimer* timer_ = nullptr;
};

}  // namespace nalvi
