// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "core/tags/tag_data.h"
#include "core/tags/tag_methods.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace nalvi {

struct AppContext;
class TagPlotView;

// frmMarcado, "Marcado y recaptura": growth from tag-recapture increments.
// "Abrir..." reads a file of L1, L2 and the time at liberty (or two dates)
// into the window's own records; "Calcular" runs the chosen method
// (Gulland-Holt, Munro, Fabens, GROTAG with its options) and shows the
// estimates with their intervals, the four plots, and copy / CSV / PNG / SVG.
class TagRecaptureWindow : public QWidget {
 public:
  explicit TagRecaptureWindow(AppContext& ctx);

  // Asks for a file through the platform, then how to read it in the import
  // dialog, whose "Aceptar" reads it (the "Abrir..." button).
  void abrir();
  // The import dialog for this file, with the detected settings.
  void chooseSettings(const QString& path);
  // Reads this file with the detected settings, without asking; a failure is
  // shown in a message box and keeps the records shown before.
  bool openFile(const QString& path);
  // Reads these bytes with these settings, as openFile.
  bool load(const QString& path, std::string bytes, const tags::TagSettings& settings);
  void calcular();
  // The results as shown in the results box.
  QString resultsText() const;
  const std::optional<tags::TagFit>& fit() const { return fit_; }

 private:
  void fillData();
  void showFit();
  void updateOptions();
  void copyResults();
  void saveCsv();

  AppContext& ctx_;
  QPushButton* abrir_ = nullptr;
  QLabel* file_ = nullptr;
  QComboBox* unit_ = nullptr;
  QTableWidget* data_ = nullptr;
  QLabel* summary_ = nullptr;
  QComboBox* method_ = nullptr;
  QLineEdit* alpha_ = nullptr;
  QLineEdit* beta_ = nullptr;
  QLineEdit* level_ = nullptr;
  QCheckBox* nu_ = nullptr;
  QCheckBox* s_ = nullptr;
  QCheckBox* m_ = nullptr;
  QCheckBox* p_ = nullptr;
  QCheckBox* seasonal_ = nullptr;
  QPushButton* calcular_ = nullptr;
  QTableWidget* results_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* csv_ = nullptr;
  QTabWidget* plots_ = nullptr;
  std::vector<TagPlotView*> views_;

  QString path_;
  std::string bytes_;
  tags::TagSettings settings_;
  tags::TagData records_;
  std::optional<tags::TagFit> fit_;
};

}  // namespace nalvi
