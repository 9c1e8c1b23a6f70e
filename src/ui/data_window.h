// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QPushButton;
class QTableView;

namespace nalvi {

struct AppContext;
class ObservationsModel;

// frmdata, opened by every completed "Archivo > Abrir...": the observations
// of the last completed load, one row each. The
// header row ("Edad", "Talla", "Frecuencia") is the grid's fixed row, so it
// stays in view while the rows scroll; rows 1..n_datos are the table's rows.
// The grid keeps the numbers of the load and writes a cell's text only when
// it is drawn, so that the largest file opens as fast as the smallest.
class DataWindow : public QWidget {
  Q_OBJECT

 public:
  explicit DataWindow(AppContext& ctx);

 private:
  void load();
  void fitColumns();

  AppContext& ctx_;
  ObservationsModel* model_;
  QTableView* grddat_;
  QPushButton* cmdclose_;
};

}  // namespace nalvi
