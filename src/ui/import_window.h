// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/import/importer.h"

class QComboBox;
class QLineEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace nalvi {

struct AppContext;

// frmImport, opened by "Archivo > Importar...": the detected reading settings
// of a table (separator, decimal separator, header lines, encoding, the
// columns of age, length and frequency), each changeable, over a live preview
// of the first rows as they will be read, unreadable rows marked and the first
// problem explained, rows without age or length marked "omitida". A column may
// be the group, and rows may be kept by one column's value. "Aceptar" loads
// the rows as a completed "Abrir..." does and calls `loaded` with the settings
// used; "Cancelar", or a failed import, changes nothing. `note` (may be
// empty) says at the top why the window opened; `initial` replaces the
// detected settings.
class ImportWindow : public QWidget {
  Q_OBJECT
 public:
  ImportWindow(AppContext& ctx, const QString& path, std::string bytes,
               std::function<void(const ImportSettings&)> loaded, const QString& note = {},
               const std::optional<ImportSettings>& initial = std::nullopt);

  ImportSettings settings() const;
  void accept();

  // Rows shown in the preview.
  static constexpr std::size_t kPreviewRows = 50;

 private:
  void refresh();
  void fillColumnChoices(int columns, const std::vector<std::string>& header);

  AppContext& ctx_;
  std::string bytes_;
  std::function<void(const ImportSettings&)> loaded_;
  QComboBox* separator_ = nullptr;
  QComboBox* decimal_ = nullptr;
  QSpinBox* header_ = nullptr;
  QComboBox* encoding_ = nullptr;
  QComboBox* age_ = nullptr;
  QComboBox* length_ = nullptr;
  QComboBox* frequency_ = nullptr;
  QComboBox* group_ = nullptr;
  QComboBox* filterColumn_ = nullptr;
  QLineEdit* filterValue_ = nullptr;
  QTableWidget* preview_ = nullptr;
  QLabel* problem_ = nullptr;
  QPushButton* accept_ = nullptr;
  bool filling_ = false;
};

}  // namespace nalvi
