// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "core/lfq/length_frequency.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace nalvi {

struct AppContext;

// frmImportarFrecuencias: how a length-frequency file is read, before it is
// read. The detected separator and decimal comma and the class width for
// individual lengths, each changeable, over the first lines of the file and
// a line saying what these settings read (the layout, samples, classes, rows
// and what is left out). "Aceptar" calls `loaded` with the options;
// "Cancelar" changes nothing.
class LengthFrequencyImportWindow : public QDialog {
  Q_OBJECT
 public:
  LengthFrequencyImportWindow(AppContext& ctx, const QString& path, std::string bytes, double class_width,
                              std::function<void(const lfq::ReadOptions&)> loaded);

  // The options as the controls stand; throws Failure for a width that is not a number.
  lfq::ReadOptions options() const;

  static constexpr std::size_t kPreviewRows = 50;

 private:
  void refresh();
  void aceptar();

  std::string bytes_;
  std::function<void(const lfq::ReadOptions&)> loaded_;
  QComboBox* separator_ = nullptr;
  QComboBox* decimal_ = nullptr;
  QLineEdit* width_ = nullptr;
  QTableWidget* preview_ = nullptr;
  QLabel* result_ = nullptr;
  QPushButton* accept_ = nullptr;
};

}  // namespace nalvi
