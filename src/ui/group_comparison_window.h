// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "core/groups/group_analysis.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace nalvi {

struct AppContext;
class PlotView;

// frmgrupos, opened by "Estimación > Comparar grupos...": two or more groups,
// each a data file (read as "Abrir..." reads one, or through the importer
// when that reader refuses it) or the labels of a column of one table, read
// into the window's own state (the main window's data are not touched);
// every model of shared parameters with its tests and AICc, the pairwise
// tests, each group's estimates, the per-stratum fits, the reading and the
// chart.
class GroupComparisonWindow : public QWidget {
  Q_OBJECT
 public:
  explicit GroupComparisonWindow(AppContext& ctx, QWidget* parent = nullptr);

  int groupCount() const { return static_cast<int>(groups_.size()); }
  // Group g as it was read (weights 1).
  const groups::GroupData& group(int g) const { return groups_[static_cast<std::size_t>(g)].plain; }
  const std::optional<groups::GroupAnalysis>& result() const { return result_; }
  PlotView* chart() const { return chart_; }

  // Adds the file at `path` as one group; on a failure or a short file the
  // groups stay as they were.
  bool addFile(const QString& path);
  // Replaces the groups by those of the column `column` (number or header
  // name) of the table at `path`.
  bool loadByColumn(const QString& path, const QString& column);
  // "Guardar resultados...": every table in full precision as CSV, separated
  // by ';' or ',' as the chosen filter says.
  void saveResults();

 private:
  struct Group {
    groups::GroupData plain;                   // weights 1
    std::optional<groups::GroupData> counted;  // weights from the frequency column
    QString source;
  };
  void chooseFile();
  void chooseTable();
  // The loaded data, one group per label of their group column.
  void useLoaded();
  void splitTable();
  void removeGroup();
  void compare();
  void clearResults();
  void showGroups();
  void updateWeighting();
  void showTableMenu(QTableWidget* table, const QPoint& pos);
  QTableWidget* makeTable(const char* name);
  QPushButton* addLoaded_ = nullptr;

  AppContext& ctx_;
  std::vector<Group> groups_;
  QString tablePath_;
  QTableWidget* groupTable_ = nullptr;
  QPushButton* addFile_ = nullptr;
  QPushButton* addTable_ = nullptr;
  QComboBox* column_ = nullptr;
  QPushButton* remove_ = nullptr;
  QCheckBox* weighted_ = nullptr;
  QLineEdit* level_ = nullptr;
  QComboBox* variance_ = nullptr;
  QComboBox* model_ = nullptr;
  QLineEdit* l0_ = nullptr;  // vb-l0-fija only
  QPushButton* compare_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QTableWidget* models_ = nullptr;
  QTableWidget* nested_ = nullptr;
  QTableWidget* pairs_ = nullptr;
  QTableWidget* estimates_ = nullptr;
  QTableWidget* strata_ = nullptr;
  QPlainTextEdit* reading_ = nullptr;
  PlotView* chart_ = nullptr;
  std::optional<groups::GroupAnalysis> result_;
  bool saved_ = false;  // the shown results were written by "Guardar resultados..."
};

}  // namespace nalvi
