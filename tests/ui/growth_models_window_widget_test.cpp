// SPDX-License-Identifier: GPL-3.0-or-later
// The growth-models window: the chosen models fitted to the loaded data and
// compared as nalvi-cli modelos compares them, the chart of every curve, the
// residuals, the full analysis of one model as analisis --modelo gives it,
// the CSV, and a bootstrap that can be cancelled; refusals through the seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <charconv>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "core/analysis/fit_analysis.h"
#include "core/data/data_file.h"
#include "core/data/numtext.h"
#include "core/models/comparison.h"
#include "core/models/model_report.h"
#include "support/cli_run.h"
#include "support/scripted_platform.h"
#include "support/test_data.h"
#include "ui/app_context.h"
#include "ui/growth_models_window.h"
#include "ui/plot_view.h"

namespace nalvi {
namespace {

const std::vector<std::string> kDefaultModels = {"vb", "gompertz", "logistico", "richards"};

// A window on nl_perca.csv after "Comparar" with the default models.
struct Compared {
  testing::ScriptedPlatform platform;
  AppContext ctx{platform};
  GrowthModelsWindow* w = nullptr;

  Compared() {
    EXPECT_EQ(load_data_file(ctx.state, test_data("nl_perca.csv")), LoadResult::Loaded);
    w = new GrowthModelsWindow(ctx);
    w->show();
    w->findChild<QPushButton*>("cmd_comparar")->click();
    w->waitForRun();
  }
  ~Compared() {
    for (QWidget* x : ctx.loadedWindows()) x->close();
  }
  QTableWidget* table() const { return w->findChild<QTableWidget*>("grd_modelos"); }
  int rowOf(const std::string& id) const {
    for (int r = 0; r < table()->rowCount(); ++r) {
      if (table()->item(r, 0)->text().toStdString() == id) return r;
    }
    return -1;
  }
};

TEST(GrowthModelsWindow, ComparesTheCheckedModelsAsTheCore) {
  Compared c;
  GrowthModelsWindow* w = c.w;
  EXPECT_EQ(w->objectName(), "frmModelos");
  EXPECT_FALSE(w->findChild<QCheckBox*>("chk_estacional")->isChecked());
  ASSERT_TRUE(w->result().has_value());
  QTableWidget* table = c.table();
  ASSERT_EQ(table->rowCount(), 4);
  // The same comparison from the core: same order, same AICc.
  const models::Comparison core =
      models::compare_models(analysis::make_sample(c.ctx.state, false), kDefaultModels, {}, models::FitOptions{});
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(table->item(r, 0)->text().toStdString(), core.rows[static_cast<std::size_t>(r)].fit.id);
    EXPECT_EQ(table->item(r, 6)->text().toStdString(), text15(*core.rows[static_cast<std::size_t>(r)].fit.aicc));
  }
  EXPECT_TRUE(w->findChild<QPlainTextEdit*>("txt_promedio")->toPlainText().contains("L_inf"));

  // No model chosen: told, results kept.
  for (auto* check : w->findChildren<QCheckBox*>()) {
    if (check->objectName().startsWith("chk_") && check->objectName() != "chk_ponderado") check->setChecked(false);
  }
  w->findChild<QPushButton*>("cmd_comparar")->click();
  EXPECT_FALSE(w->running());
  ASSERT_EQ(c.platform.messages.size(), 1u);
  EXPECT_TRUE(c.platform.messages[0].text.contains("al menos un modelo"));
  EXPECT_EQ(table->rowCount(), 4);
}

TEST(GrowthModelsWindow, ChartHasTheDataAndOneNamedCurvePerModelAndTheResiduals) {
  Compared c;
  ASSERT_TRUE(c.w->chart()->hasPlot());
  const plot::Plot& p = c.w->chart()->plot();
  EXPECT_FALSE(p.x_title.isEmpty());
  EXPECT_FALSE(p.y_title.isEmpty());
  ASSERT_EQ(p.points.size(), 1u);
  const analysis::Sample sample = analysis::make_sample(c.ctx.state, false);
  EXPECT_EQ(p.points[0].x.size(), sample.size());
  // One curve per model, each in the legend under its own name, each with a
  // style of its own (colour and line pattern both differ).
  ASSERT_EQ(p.lines.size(), 4u);
  std::set<QString> names;
  std::set<int> strokes;
  std::set<QRgb> colours;
  for (const plot::LineSeries& l : p.lines) {
    names.insert(l.name);
    strokes.insert(static_cast<int>(l.stroke));
    colours.insert(l.colour.rgb());
  }
  EXPECT_EQ(names, (std::set<QString>{"von Bertalanffy", "Gompertz", QString::fromUtf8("logístico"), "Richards"}));
  EXPECT_EQ(strokes.size(), 4u);
  EXPECT_EQ(colours.size(), 4u);
  // The curve is the fitted one: at the first drawn age, the model's length.
  const models::ModelFit& best = c.w->result()->rows[0].fit;
  EXPECT_DOUBLE_EQ(p.lines[0].y[0], best.curve->length(p.lines[0].x[0], best.p));

  // Residuals of the model chosen in the table, one per observation.
  auto* pick = c.w->findChild<QComboBox*>("cbo_residuos");
  ASSERT_EQ(pick->count(), 4);
  ASSERT_TRUE(c.w->residualsChart()->hasPlot());
  EXPECT_EQ(c.w->residualsChart()->plot().title.toStdString(), best.title);
  const int richards = c.rowOf("richards");
  c.table()->setCurrentCell(richards, 0);
  const plot::Plot& r = c.w->residualsChart()->plot();
  EXPECT_EQ(r.title, "Richards");
  ASSERT_EQ(r.points.size(), 1u);
  ASSERT_EQ(r.points[0].y.size(), sample.size());
  const models::ModelFit& f = c.w->result()->rows[static_cast<std::size_t>(richards)].fit;
  EXPECT_DOUBLE_EQ(r.points[0].y[0], sample[0].l - f.curve->length(sample[0].t, f.p));
}

// The number after "key": in the first object named `object` of the JSON.
double json_number(const std::string& json, const std::string& object, const std::string& key) {
  const std::size_t at = json.find("\"" + object + "\": {");
  EXPECT_NE(at, std::string::npos) << object;
  const std::string field = "\"" + key + "\": ";
  const std::size_t value = json.find(field, at);
  EXPECT_NE(value, std::string::npos) << key;
  // from_chars: the number as written, whatever the locale's decimal mark.
  double v = 0.0;
  std::from_chars(json.data() + value + field.size(), json.data() + json.size(), v);
  return v;
}

TEST(GrowthModelsWindow, FullAnalysisOfTheChosenModelIsWhatAnalisisModeloGives) {
  Compared c;
  c.table()->setCurrentCell(c.rowOf("gompertz"), 0);
  c.w->findChild<QPushButton*>("cmd_analisis")->click();
  QWidget* a = c.ctx.find("frmAnalisisModelo");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isVisible());
  EXPECT_TRUE(a->windowTitle().contains("Gompertz"));

  // The report is the text of analisis --modelo (no bootstrap on either side).
  const std::string file = test_data("nl_perca.csv");
  const testing::CliResult text = testing::run_cli({"analisis", file, "--modelo", "gompertz", "--bootstrap", "0"});
  ASSERT_EQ(text.status, 0) << text.err;
  auto* report = a->findChild<QPlainTextEdit*>("txt_informe");
  EXPECT_TRUE(report->isReadOnly());
  EXPECT_EQ(report->toPlainText().toStdString(), text.out);

  // Its numbers are those of the JSON: the estimate and SE of L_inf and g.
  const testing::CliResult json =
      testing::run_cli({"analisis", file, "--modelo", "gompertz", "--bootstrap", "0", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  auto* params = a->findChild<QTableWidget*>("grd_parametros");
  ASSERT_GE(params->rowCount(), 3);
  EXPECT_EQ(params->item(0, 1)->text().toStdString(), text15(json_number(json.out, "parametros", "linf")));
  EXPECT_EQ(params->item(1, 1)->text().toStdString(), text15(json_number(json.out, "parametros", "g")));
  EXPECT_EQ(params->item(0, 2)->text().toStdString(), text15(json_number(json.out, "ee", "linf")));
  EXPECT_TRUE(a->findChild<PlotView*>("pic_ajuste")->hasPlot());

  // Another model replaces the content of the same window.
  c.table()->setCurrentCell(c.rowOf("vb"), 0);
  c.w->openAnalysis();
  EXPECT_EQ(c.ctx.find("frmAnalisisModelo"), a);
  EXPECT_TRUE(report->toPlainText().startsWith("Análisis del modelo von Bertalanffy"));
}

TEST(GrowthModelsWindow, CopiesAndSavesTheTable) {
  Compared c;
  c.w->findChild<QPushButton*>("cmd_copiar")->click();
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith("Modelo\tk\tN\t")) << copied.toStdString();
  EXPECT_EQ(copied.count('\n'), 5);
  // Ctrl+C on the table copies the selected row.
  const int row = c.rowOf("richards");
  // Set directly: selectRow() follows the modifier keys of earlier key events.
  c.table()->clearSelection();
  c.table()->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, c.table()->columnCount() - 1), true);
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(c.table(), &copy);
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("richards\t5\t68\t"))
      << QApplication::clipboard()->text().toStdString();
  EXPECT_EQ(QApplication::clipboard()->text().count('\n'), 1);

  const std::filesystem::path dir = testing::temp_dir("growth_models_csv");
  const QString path = QString::fromStdString((dir / "modelos").string());
  c.platform.answers.push_back(path);
  c.w->findChild<QPushButton*>("cmd_guardar")->click();
  EXPECT_TRUE(c.platform.messages.empty()) << c.platform.lastMessage().toStdString();
  const std::string saved = testing::slurp(dir / "modelos.csv");
  EXPECT_EQ(saved, models::comparison_csv(*c.w->result(), ';'));
  EXPECT_EQ(saved.rfind("modelo;n_parametros;ssq;", 0), 0u);
  std::filesystem::remove_all(dir);
}

TEST(GrowthModelsWindow, BootstrapRunsAsTheCoreAndCancelKeepsThePreviousResults) {
  Compared c;
  auto* boot = c.w->findChild<QLineEdit*>("txt_bootstrap");
  auto* compare = c.w->findChild<QPushButton*>("cmd_comparar");
  auto* cancel = c.w->findChild<QPushButton*>("cmd_cancelar");

  // A finished bootstrap: the intervals the core gives with the same seed.
  boot->setText("40");
  c.w->findChild<QLineEdit*>("txt_semilla")->setText("7");
  compare->click();
  EXPECT_TRUE(c.w->running());
  EXPECT_TRUE(cancel->isEnabled());
  c.w->waitForRun();
  models::FitOptions options;
  options.bootstrap = 40;
  options.seed = 7;
  const models::Comparison core =
      models::compare_models(analysis::make_sample(c.ctx.state, false), kDefaultModels, {}, options);
  const models::Comparison& shown = *c.w->result();
  for (std::size_t r = 0; r < core.rows.size(); ++r) {
    ASSERT_EQ(shown.rows[r].fit.bootstrap_interval.size(), core.rows[r].fit.bootstrap_interval.size());
    for (std::size_t j = 0; j < core.rows[r].fit.bootstrap_interval.size(); ++j) {
      EXPECT_EQ(shown.rows[r].fit.bootstrap_interval[j].lo, core.rows[r].fit.bootstrap_interval[j].lo);
      EXPECT_EQ(shown.rows[r].fit.bootstrap_interval[j].hi, core.rows[r].fit.bootstrap_interval[j].hi);
    }
  }

  // A long bootstrap shows its progress and is cancelled: nothing of it is
  // shown, the previous results stay.
  boot->setText("100000");
  compare->click();
  auto* bar = c.w->findChild<QProgressBar*>("prg_bootstrap");
  EXPECT_TRUE(bar->isVisible());
  QElapsedTimer clock;
  clock.start();
  while (bar->value() <= 0 && clock.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_GT(bar->value(), 0);
  cancel->click();
  c.w->waitForRun();
  EXPECT_FALSE(c.w->running());
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(c.platform.messages.empty());
  ASSERT_TRUE(c.w->result().has_value());
  EXPECT_EQ(c.w->result()->rows[0].fit.bootstrap->resamples, 40);
  EXPECT_EQ(c.table()->rowCount(), 4);
  EXPECT_TRUE(c.w->findChild<QLabel*>("lbl_estado")->text().startsWith("Cancelado"));
}

TEST(GrowthModelsWindow, NewDataDropTheResultsAndARunningFit) {
  Compared c;
  c.w->findChild<QLineEdit*>("txt_bootstrap")->setText("100000");
  c.w->findChild<QPushButton*>("cmd_comparar")->click();
  c.ctx.notifyDataLoaded();
  c.w->waitForRun();
  EXPECT_FALSE(c.w->result().has_value());
  EXPECT_EQ(c.table()->rowCount(), 0);
  EXPECT_FALSE(c.w->chart()->hasPlot());
  EXPECT_FALSE(c.w->findChild<QPushButton*>("cmd_analisis")->isEnabled());
}

}  // namespace
}  // namespace nalvi
