// SPDX-License-Identifier: GPL-3.0-or-later
// The growth-models window: the chosen models fitted to the loaded data and
// compared as nalvi-cli modelos compares them; refusals through the seam.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

#include "core/analysis/fit_analysis.h"
#include "core/data/data_file.h"
#include "core/data/numtext.h"
#include "core/models/comparison.h"
#include "support/scripted_platform.h"
#include "support/test_data.h"
#include "ui/app_context.h"
#include "ui/growth_models_window.h"

namespace nalvi {
namespace {

TEST(GrowthModelsWindow, ComparesTheCheckedModelsAsTheCore) {
  testing::ScriptedPlatform platform;
  AppContext ctx{platform};
  ASSERT_EQ(load_data_file(ctx.state, test_data("nl_perca.csv")), LoadResult::Loaded);
  auto* w = new GrowthModelsWindow(ctx);
  w->show();
  EXPECT_EQ(w->objectName(), "frmModelos");
  EXPECT_TRUE(w->findChild<QCheckBox*>("chk_vb")->isChecked());
  EXPECT_FALSE(w->findChild<QCheckBox*>("chk_estacional")->isChecked());
  w->findChild<QPushButton*>("cmd_comparar")->click();
  ASSERT_TRUE(w->result().has_value());
  auto* table = w->findChild<QTableWidget*>("grd_modelos");
  ASSERT_EQ(table->rowCount(), 4);
  // The same comparison from the core: same order, same AICc.
  models::FitOptions options;
  const models::Comparison c = models::compare_models(analysis::make_sample(ctx.state, false),
                                                      {"vb", "gompertz", "logistico", "richards"}, {}, options);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(table->item(r, 0)->text().toStdString(), c.rows[static_cast<std::size_t>(r)].fit.id);
    EXPECT_EQ(table->item(r, 6)->text().toStdString(), text15(*c.rows[static_cast<std::size_t>(r)].fit.aicc));
  }
  EXPECT_TRUE(w->findChild<QPlainTextEdit*>("txt_promedio")->toPlainText().contains("L_inf"));

  // No model chosen: told, results kept.
  for (auto* check : w->findChildren<QCheckBox*>()) {
    if (check->objectName().startsWith("chk_") && check->objectName() != "chk_ponderado") check->setChecked(false);
  }
  w->findChild<QPushButton*>("cmd_comparar")->click();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_TRUE(platform.messages[0].text.contains("al menos un modelo"));
  EXPECT_EQ(table->rowCount(), 4);
  w->close();
}

}  // namespace
}  // namespace nalvi
