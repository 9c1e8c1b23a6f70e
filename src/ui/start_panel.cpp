// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/start_panel.h"

#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nalvi {

namespace {

// The 200-pixel minimum gives every button in the centred column at least that width.
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  b->setMinimumWidth(200);
  return b;
}

}  // namespace

// The stretches of 1 above and 2 below place the content about a third of the way down the panel.
// The horizontal stretches centre the column. Each button calls its member of `actions_`, and
// calling an empty std::function throws std::bad_function_call.
StartPanel::StartPanel(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
  setObjectName("pnl_inicio");
  auto* outer = new QVBoxLayout(this);
  outer->addStretch(1);

  auto* title = new QLabel(QString::fromUtf8("Para empezar, abra un archivo de edades y tallas"), this);
  title->setObjectName("lbl_inicio");
  title->setWordWrap(true);
  title->setAlignment(Qt::AlignCenter);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  outer->addWidget(title);

  auto* column = new QVBoxLayout;
  column->setSpacing(6);
  QPushButton* open = button(this, "cmd_inicio_abrir", "Abrir archivo...");
  open->setToolTip(QString::fromUtf8("Un archivo de texto con edad, talla y, si se quiere, frecuencia (Ctrl+O)"));
  connect(open, &QPushButton::clicked, this, [this] { actions_.open(); });
  column->addWidget(open);
  QPushButton* import = button(this, "cmd_inicio_importar", "Importar...");
  import->setToolTip(QString::fromUtf8("Una tabla con encabezado, punto y coma, tabuladores o coma decimal (Ctrl+I)"));
  connect(import, &QPushButton::clicked, this, [this] { actions_.import(); });
  column->addWidget(import);

  recentTitle_ = new QLabel(QString::fromUtf8("Archivos recientes:"), this);
  recentTitle_->setObjectName("lbl_inicio_recientes");
  column->addSpacing(8);
  column->addWidget(recentTitle_);
  recentList_ = new QVBoxLayout;
  recentList_->setSpacing(2);
  column->addLayout(recentList_);
  column->addSpacing(8);

  QPushButton* help = button(this, "cmd_inicio_ayuda", "Ayuda");
  help->setToolTip(QString::fromUtf8("El formato de los archivos y cada método (F1)"));
  connect(help, &QPushButton::clicked, this, [this] { actions_.help(); });
  column->addWidget(help);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addLayout(column);
  row->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(2);
  // An empty list hides the "Archivos recientes:" title until there are files to show.
  setRecent({});
}

// Rebuilds the list from scratch each time. Each button shows only the file name and carries the
// full path as its tooltip. It captures its index, so the second path calls openRecent(1) and is
// named cmd_inicio_reciente2.
void StartPanel::setRecent(const QStringList& files) {
  // The old buttons are deleted before the new ones are added, so calling this repeatedly never
  // stacks duplicates.
  for (QPushButton* b : recent_) delete b;
  recent_.clear();
  for (int i = 0; i < files.size(); ++i) {
    auto* b = new QPushButton(QFileInfo(files[i]).fileName(), this);
    b->setObjectName(QString("cmd_inicio_reciente%1").arg(i + 1));
    b->setToolTip(files[i]);
    b->setFlat(true);
    b->setStyleSheet("text-align: left; padding-left: 8px;");
    connect(b, &QPushButton::clicked, this, [this, i] { actions_.openRecent(i); });
    recentList_->addWidget(b);
    recent_.append(b);
  }
  recentTitle_->setVisible(!files.isEmpty());
}

}  // namespace nalvi
