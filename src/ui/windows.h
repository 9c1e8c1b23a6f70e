// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Constructors of the windows that the main window's menus open, each defined
// by its own subsystem. Every window is a top-level QWidget with
// Qt::WA_DeleteOnClose and its window name as objectName; it reads the state
// in its constructor (its Load handler).
namespace nalvi {

struct AppContext;

QWidget* create_frmfordw(AppContext& ctx);
QWidget* create_frmgul(AppContext& ctx);
QWidget* create_frmgulh(AppContext& ctx);
QWidget* create_frmbevh(AppContext& ctx);
QWidget* create_frmMarq(AppContext& ctx);
QWidget* create_frmvonb(AppContext& ctx);
QWidget* create_frmAnalisis(AppContext& ctx);
QWidget* create_frmgrupos(AppContext& ctx);       // two groups compared
QWidget* create_frmMarcado(AppContext& ctx);      // tag-recapture growth
QWidget* create_frmFrecuencias(AppContext& ctx);  // length-frequency samples: ELEFAN, Powell-Wetherall
// Shows the length-frequency window (opening it when it is not) and asks for a file.
void open_length_frequency_file(AppContext& ctx);
QWidget* create_frmModelos(AppContext& ctx);  // growth models compared

// Creates a new growth-curve window, sets parama/paramb/paramc, and shows it
// modally with `owner` as its owner (through the platform seam).
void open_frmgraph(AppContext& ctx, QWidget* owner, double parama, double paramb, double paramc);

}  // namespace nalvi
