// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/growth_models_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>
#include <vector>

#include "core/analysis/fit_analysis.h"
#include "core/data/failure.h"
#include "core/data/numtext.h"
#include "core/models/registry.h"
#include "ui/app_context.h"
#include "ui/platform/help_key.h"
#include "ui/windows.h"

namespace nalvi {
namespace {

QString num(double v) { return QString::fromStdString(text15(v)); }
QString num(const std::optional<double>& v) { return v ? num(*v) : QString::fromUtf8("—"); }

QLineEdit* box(QWidget* parent, const char* name, const char* text) {
  auto* e = new QLineEdit(QString::fromUtf8(text), parent);
  e->setObjectName(name);
  return e;
}

// "3, 5.5" -> {3, 5.5}; blanks give none.
std::vector<double> numbers(const QLineEdit* e, const char* what) {
  std::vector<double> out;
  for (const QString& part : e->text().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    if (!part.trimmed().isEmpty()) out.push_back(read_typed_number(part.trimmed().toStdString(), what));
  }
  return out;
}

}  // namespace

GrowthModelsWindow::GrowthModelsWindow(AppContext& ctx) : QWidget(nullptr, Qt::Window), ctx_(ctx) {
  setObjectName("frmModelos");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Modelos de crecimiento"));

  auto* chosen = new QGroupBox(QString::fromUtf8("Modelos"), this);
  auto* grid = new QGridLayout(chosen);
  int i = 0;
  for (const std::string& id : models::model_ids()) {
    auto* check = new QCheckBox(QString::fromStdString(id), chosen);
    check->setObjectName(QString::fromStdString("chk_" + id));
    check->setChecked(id == "vb" || id == "gompertz" || id == "logistico" || id == "richards");
    grid->addWidget(check, i / 4, i % 4);
    models_[id] = check;
    ++i;
  }

  auto* options = new QGroupBox(QString::fromUtf8("Opciones"), this);
  auto* form = new QFormLayout(options);
  error_ = new QComboBox(options);
  error_->setObjectName("cmb_error");
  error_->addItems({QString::fromUtf8("aditivo"), QString::fromUtf8("multiplicativo")});
  weighted_ = new QCheckBox(QString::fromUtf8("Ponderado (frecuencias)"), options);
  weighted_->setObjectName("chk_ponderado");
  level_ = box(options, "txt_nivel", "0.95");
  bootstrap_ = box(options, "txt_bootstrap", "0");
  seed_ = box(options, "txt_semilla", "1");
  l0_ = box(options, "txt_l0", "");
  ages_ = box(options, "txt_edades", "");
  lengths_ = box(options, "txt_tallas", "");
  form->addRow(QString::fromUtf8("&Error"), error_);
  form->addRow(QString(), weighted_);
  form->addRow(QString::fromUtf8("&Nivel de confianza"), level_);
  form->addRow(QString::fromUtf8("Remuestras &bootstrap"), bootstrap_);
  form->addRow(QString::fromUtf8("&Semilla"), seed_);
  form->addRow(QString::fromUtf8("L&0 (vb-l0-fija)"), l0_);
  form->addRow(QString::fromUtf8("Tallas medias a las e&dades (separadas por ;)"), ages_);
  form->addRow(QString::fromUtf8("Edades a las &tallas (separadas por ;)"), lengths_);

  compare_ = new QPushButton(QString::fromUtf8("&Comparar"), this);
  compare_->setObjectName("cmd_comparar");
  connect(compare_, &QPushButton::clicked, this, [this] { compare(); });

  table_ = new QTableWidget(0, 9, this);
  table_->setObjectName("grd_modelos");
  table_->setHorizontalHeaderLabels({QString::fromUtf8("Modelo"), QString::fromUtf8("k"), QString::fromUtf8("N"),
                                     QString::fromUtf8("S"), QString::fromUtf8("log-verosimilitud"),
                                     QString::fromUtf8("AIC"), QString::fromUtf8("AICc"), QString::fromUtf8("ΔAICc"),
                                     QString::fromUtf8("Peso")});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  averaging_ = new QPlainTextEdit(this);
  averaging_->setObjectName("txt_promedio");
  averaging_->setReadOnly(true);
  status_ = new QLabel(this);
  status_->setObjectName("lbl_estado");
  status_->setWordWrap(true);

  auto* top = new QHBoxLayout;
  top->addWidget(chosen, 1);
  top->addWidget(options, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(compare_, 0, Qt::AlignLeft);
  layout->addWidget(table_, 2);
  layout->addWidget(averaging_, 1);
  layout->addWidget(status_);
  resize(900, 700);
  install_help_key(this, ctx_.platform, QStringLiteral("modelos.html"));
  ctx_.track(this);
}

void GrowthModelsWindow::compare() {
  try {
    if (ctx_.state.n_datos <= 0) throw Failure("No hay datos cargados.");
    std::vector<std::string> ids;
    for (const std::string& id : models::model_ids()) {
      if (models_[id]->isChecked()) ids.push_back(id);
    }
    if (ids.empty()) throw Failure("Elija al menos un modelo.");
    models::CurveSettings settings;
    if (!l0_->text().trimmed().isEmpty()) settings.l0 = read_typed_number(l0_->text().toStdString(), "L0");
    models::FitOptions options;
    options.error = error_->currentIndex() == 1 ? models::ErrorKind::Multiplicative : models::ErrorKind::Additive;
    options.level = read_typed_number(level_->text().toStdString(), "El nivel de confianza");
    if (!(options.level > 0.0 && options.level < 1.0)) throw Failure("El nivel de confianza debe estar entre 0 y 1.");
    bool ok = false;
    const int b = bootstrap_->text().trimmed().toInt(&ok);
    if (!ok || b < 0 || b > 100000) throw Failure("El número de remuestras debe ser un entero entre 0 y 100000.");
    options.bootstrap = b;
    const qulonglong seed = seed_->text().trimmed().toULongLong(&ok);
    if (!ok) throw Failure("La semilla debe ser un número entero no negativo.");
    options.seed = seed;
    options.ages = numbers(ages_, "La edad");
    options.lengths = numbers(lengths_, "La talla");
    const analysis::Sample sample = analysis::make_sample(ctx_.state, weighted_->isChecked());
    result_ = models::compare_models(sample, ids, settings, options);
  } catch (const std::exception& e) {
    ctx_.platform.message(this, QString::fromStdString(e.what()), MsgIcon::None, QString());
    return;
  }
  const models::Comparison& c = *result_;
  table_->setRowCount(0);
  for (const auto& r : c.rows) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    const models::ModelFit& f = r.fit;
    QStringList cells = {QString::fromStdString(f.id)};
    if (f.converged) {
      cells << QString::number(f.k) << num(f.n) << num(f.ssq) << num(f.loglik) << num(f.aic) << num(f.aicc)
            << num(r.delta_aicc)
            << (r.same_as.empty() ? num(r.weight) : QString::fromUtf8("= ") + QString::fromStdString(r.same_as));
    } else {
      cells << QString() << num(c.n) << QString::fromUtf8("no convergió: ") + QString::fromStdString(f.message);
    }
    for (int col = 0; col < cells.size(); ++col) table_->setItem(row, col, new QTableWidgetItem(cells[col]));
  }
  table_->resizeColumnsToContents();
  QString text;
  if (!c.averaging.done) {
    text = QString::fromStdString(c.averaging.reason);
  } else {
    text = QString::fromUtf8("Promedio de modelos (Burnham y Anderson 2002, EE incondicional):\n");
    if (c.averaging.linf) {
      text += QString::fromUtf8("L_inf = %1 (EE %2; [%3; %4])\n")
                  .arg(num(c.averaging.linf->value), num(c.averaging.linf->se), num(c.averaging.linf->lo),
                       num(c.averaging.linf->hi));
    }
    for (const auto& a : c.averaging.lengths) {
      text += QString::fromUtf8("Talla a la edad %1 = %2 (EE %3; [%4; %5])\n")
                  .arg(num(*a.at), num(a.value), num(a.se), num(a.lo), num(a.hi));
    }
  }
  averaging_->setPlainText(text);
  status_->setText(
      QString::fromUtf8("Comparación terminada (error %1, N = %2).").arg(QString::fromStdString(c.error), num(c.n)));
}

QWidget* create_frmModelos(AppContext& ctx) { return new GrowthModelsWindow(ctx); }

}  // namespace nalvi
