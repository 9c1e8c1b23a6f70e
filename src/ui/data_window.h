#pragma once

#include <QWidget>

class QPushButton;
class QTableWidget;

namespace nalvi {

struct AppContext;

// frmdata, opened by every completed "Archivo > Abrir...": the observations
// of the last completed load, one row each. The
// header row ("Edad", "Talla", "Frecuencia") is the grid's fixed row, so it
// stays in view while the rows scroll; rows 1..n_datos are the table's rows.
class DataWindow : public QWidget {
  Q_OBJECT

 public:
  explicit DataWindow(AppContext& ctx);

 private:
  void load();
  void setCell(int row, int col, const QString& text);
  void fitColumns();

  AppContext& ctx_;
  QTableWidget* grddat_;
  QPushButton* cmdclose_;
};

}  // namespace nalvi
