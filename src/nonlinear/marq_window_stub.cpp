// Placeholder window until the non-linear regression window exists.
#include <QWidget>

#include "app/app_context.h"
#include "app/windows.h"

namespace nalvi {

QWidget* create_frmMarq(AppContext& ctx) {
  auto* w = new QWidget(nullptr, Qt::Window);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setObjectName("frmMarq");
  w->setWindowTitle(QString::fromUtf8("Regresión No Lineal por el Método de Marquardt-Levenberg"));
  ctx.track(w);
  return w;
}

}  // namespace nalvi
