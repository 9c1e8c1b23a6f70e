// Placeholder windows until the growth-curve windows exist.
#include <QWidget>

#include "app/app_context.h"
#include "app/windows.h"

namespace nalvi {

QWidget* create_frmvonb(AppContext& ctx) {
  auto* w = new QWidget(nullptr, Qt::Window);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setObjectName("frmvonb");
  w->setWindowTitle(QString::fromUtf8("Gráfico de von Bertalanffy"));
  ctx.track(w);
  return w;
}

void open_frmgraph(AppContext&, QWidget*, double, double, double) {}

}  // namespace nalvi
