// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <algorithm>
#include <cstddef>
#include <string>

#include "core/import/importer.h"

// Pieces shared by the dialogs that read a table through a preview (tag
// records, length frequencies): the separator boxes and the raw preview.
namespace nalvi::import_parts {

inline QString text_of(const std::string& s) { return QString::fromUtf8(s.c_str(), static_cast<int>(s.size())); }

inline QComboBox* combo(QWidget* parent, const char* name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItems(items);
  return c;
}

// In the order of Separator.
inline QComboBox* separator_combo(QWidget* parent) {
  return combo(parent, "cmbSeparador", {"Coma", "Punto y coma", "Tabulador", "Espacios"});
}
inline QComboBox* decimal_combo(QWidget* parent) { return combo(parent, "cmbDecimal", {"Punto", "Coma"}); }

inline QTableWidget* preview_table(QWidget* parent) {
  auto* t = new QTableWidget(parent);
  t->setObjectName("grdVista");
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->verticalHeader()->hide();
  t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
  t->horizontalHeader()->setStretchLastSection(true);
  return t;
}

// "Aceptar" (the default button) and "Cancelar" (closes `w`), at the right.
inline QHBoxLayout* accept_cancel(QWidget* w, QPushButton*& accept) {
  accept = new QPushButton(QString::fromUtf8("Aceptar"), w);
  accept->setObjectName("cmdAceptar");
  accept->setDefault(true);
  auto* cancel = new QPushButton(QString::fromUtf8("Cancelar"), w);
  cancel->setObjectName("cmdCancelar");
  QObject::connect(cancel, &QPushButton::clicked, w, &QWidget::close);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(accept);
  buttons->addWidget(cancel);
  return buttons;
}

// A reading dialog's body: its settings, the first lines of the file, the
// line saying what the settings read, and the buttons.
struct Frame {
  QTableWidget* preview = nullptr;
  QLabel* result = nullptr;
  QPushButton* accept = nullptr;
};
inline Frame frame(QWidget* w, QLayout* settings) {
  Frame f;
  f.preview = preview_table(w);
  f.result = new QLabel(w);
  f.result->setObjectName("lblResultado");
  f.result->setWordWrap(true);
  f.result->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* layout = new QVBoxLayout(w);
  layout->addLayout(settings);
  layout->addWidget(new QLabel(QString::fromUtf8("Primeras líneas del archivo:"), w));
  layout->addWidget(f.preview, 1);
  layout->addWidget(f.result);
  layout->addLayout(accept_cancel(w, f.accept));
  return f;
}

// Most fields on one line of the table.
inline int widest(const SplitTable& t) {
  std::size_t n = 0;
  for (const SplitLine& l : t.lines) n = std::max(n, l.fields.size());
  return static_cast<int>(n);
}

// Column names "1: talla", "2", ... from the header where it has them.
inline QStringList column_names(const SplitTable& t, int columns) {
  QStringList names;
  for (int c = 1; c <= columns; ++c) {
    const auto i = static_cast<std::size_t>(c - 1);
    names << (i < t.header.size() && !t.header[i].empty() ? QString::number(c) + ": " + text_of(t.header[i])
                                                          : QString::number(c));
  }
  return names;
}

// The first `rows` lines as split: the file line, then every field.
inline void show_lines(QTableWidget* table, const SplitTable& t, int columns, std::size_t rows) {
  table->clear();
  table->setColumnCount(columns + 1);
  table->setHorizontalHeaderLabels(QStringList{QString::fromUtf8("Línea")} + column_names(t, columns));
  const int n = static_cast<int>(std::min(rows, t.lines.size()));
  table->setRowCount(n);
  for (int r = 0; r < n; ++r) {
    const SplitLine& l = t.lines[static_cast<std::size_t>(r)];
    table->setItem(r, 0, new QTableWidgetItem(QString::number(l.line)));
    for (int c = 0; c < static_cast<int>(l.fields.size()); ++c) {
      table->setItem(r, c + 1, new QTableWidgetItem(text_of(l.fields[static_cast<std::size_t>(c)])));
    }
  }
  table->resizeColumnsToContents();
}

}  // namespace nalvi::import_parts
