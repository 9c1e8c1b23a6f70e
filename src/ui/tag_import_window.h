// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <string>

#include "core/tags/tag_data.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace nalvi {

struct AppContext;

// frmImportarMarcado: how a tag-recapture file is read, before it is read.
// The proposed settings (separator, decimal comma, header lines, the columns
// of L1, L2 and the time, the time's form and unit), each changeable, over
// the first lines of the file and a line saying how many recaptures these
// settings read and leave out. "Aceptar" calls `loaded` with the settings;
// "Cancelar" changes nothing.
class TagImportWindow : public QDialog {
  Q_OBJECT
 public:
  TagImportWindow(AppContext& ctx, const QString& path, std::string bytes, const tags::TagSettings& initial,
                  std::function<void(const tags::TagSettings&)> loaded);

  tags::TagSettings settings() const;

  static constexpr std::size_t kPreviewRows = 50;

 private:
  void refresh();
  std::array<QComboBox*, 5> columnBoxes() const;
  void fillColumns(const QStringList& names);
  void aceptar();

  std::string bytes_;
  tags::TagSettings initial_;
  std::function<void(const tags::TagSettings&)> loaded_;
  QComboBox* separator_ = nullptr;
  QComboBox* decimal_ = nullptr;
  QSpinBox* header_ = nullptr;
  QComboBox* l1_ = nullptr;
  QComboBox* l2_ = nullptr;
  QComboBox* form_ = nullptr;
  QComboBox* liberty_ = nullptr;
  QComboBox* start_ = nullptr;
  QComboBox* end_ = nullptr;
  QComboBox* unit_ = nullptr;
  QTableWidget* preview_ = nullptr;
  QLabel* result_ = nullptr;
  QPushButton* accept_ = nullptr;
  // The column each box asks for (0-based) and the one it shows: a box
  // that had to show less while the file split into fewer columns goes back
  // to its choice when they return.
  std::array<int, 5> wanted_{};
  std::array<int, 5> shown_{};
  bool filling_ = false;
};

}  // namespace nalvi
