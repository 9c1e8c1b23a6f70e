// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <map>
#include <optional>
#include <string>

#include "core/models/comparison.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace nalvi {

struct AppContext;

// frmModelos, "Estimación > Modelos de crecimiento...": the loaded data fitted
// by the chosen growth models, compared by AICc with Akaike weights, and the
// model-averaged L_inf and mean lengths. "Comparar" reads the loaded data
// afresh; the window only reads controls, calls the core and writes the
// table and the text.
class GrowthModelsWindow : public QWidget {
 public:
  explicit GrowthModelsWindow(AppContext& ctx);

  const std::optional<models::Comparison>& result() const { return result_; }
  // "Comparar": fits and compares; a refused entry or data is told through
  // the platform seam and leaves the previous results.
  void compare();

 private:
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
  QTableWidget* table_ = nullptr;
  QPlainTextEdit* averaging_ = nullptr;
  QLabel* status_ = nullptr;
  std::optional<models::Comparison> result_;
};

}  // namespace nalvi
