// Placeholder windows until the method windows exist.
#include <QWidget>

#include "app/app_context.h"
#include "app/windows.h"

namespace nalvi {
namespace {
// Builds an empty top-level window that deletes itself when closed, gives it the object name and
// UTF-8 title passed in, and registers it with the context before returning it.
QWidget* placeholder(AppContext& ctx, const char* name, const char* caption) {
  auto* w = new QWidget(nullptr, Qt::Window);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setObjectName(name);
  w->setWindowTitle(QString::fromUtf8(caption));
  ctx.track(w);
  return w;
}
}  // namespace

// The four factories differ only in object name and title; each window is otherwise empty.
QWidget* create_frmfordw(AppContext& ctx) { return placeholder(ctx, "frmfordw", "Método de Ford-Walford"); }
QWidget* create_frmgul(AppContext& ctx) { return placeholder(ctx, "frmgul", "Método de Gulland"); }
QWidget* create_frmgulh(AppContext& ctx) { return placeholder(ctx, "frmgulh", "Método de Gulland-Holt"); }
QWidget* create_frmbevh(AppContext& ctx) { return placeholder(ctx, "frmbevh", "Método de Beverton-Holt"); }

}  // namespace nalvi
