#pragma once

#include <QWidget>
#include <array>
#include <optional>

#include "core/data/state.h"
#include "core/groups/group_comparison.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace nalvi {

struct AppContext;
class PlotView;

// frmgrupos, opened by "Estimación > Comparar grupos...": two data files,
// each read as "Abrir..." reads one but into the window's own state (the
// loaded data of the main window are not touched), compared by the general
// and the four restricted growth models; results table, reading and chart.
class GroupComparisonWindow : public QWidget {
  Q_OBJECT
 public:
  explicit GroupComparisonWindow(AppContext& ctx, QWidget* parent = nullptr);

  // The observations of group g (0 or 1), empty until a file is loaded.
  const Workspace& group(int g) const { return groups_[g]; }
  bool hasGroup(int g) const { return groups_[g].n_datos > 0; }
  const std::optional<groups::GroupComparison>& result() const { return result_; }
  PlotView* chart() const { return chart_; }

  // Reads the file at `path` into group g as "Abrir..." reads a file once its
  // name is chosen; on a failure or a short file the group keeps what it had.
  bool loadGroup(int g, const QString& path);
  // "Guardar resultados...": the table in full precision as CSV, separated
  // by ';' or ',' as the chosen filter says.
  void saveResults();

 private:
  void chooseGroup(int g);
  void compare();
  void clearResults();
  void updateWeighting();
  void showTableMenu(const QPoint& pos);

  AppContext& ctx_;
  std::array<Workspace, 2> groups_;
  std::array<QString, 2> defaultNames_;
  std::array<QLineEdit*, 2> file_{};
  std::array<QPushButton*, 2> choose_{};
  std::array<QLineEdit*, 2> name_{};
  std::array<QLabel*, 2> count_{};
  QCheckBox* weighted_ = nullptr;
  QLineEdit* level_ = nullptr;
  QPushButton* compare_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPlainTextEdit* reading_ = nullptr;
  PlotView* chart_ = nullptr;
  std::optional<groups::GroupComparison> result_;
  bool saved_ = false;  // the shown results were written by "Guardar resultados..."
};

}  // namespace nalvi
