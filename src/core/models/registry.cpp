// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/registry.h"

#include "core/data/failure.h"

// The list of models: one line each, X(factory suffix, id).
#define NALVI_GROWTH_MODELS(X) \
  X(vb, "vb")                  \
  X(vb_l0, "vb-l0")            \
  X(vb_l0_fija, "vb-l0-fija")  \
  X(francis, "francis")        \
  X(gompertz, "gompertz")      \
  X(logistico, "logistico")    \
  X(richards, "richards")      \
  X(estacional, "estacional")

namespace nalvi::models {

// Declares one factory per list entry, e.g. X(vb_l0, "vb-l0") declares make_vb_l0; each must be
// defined elsewhere or linking fails.
#define NALVI_DECLARE(name, id) std::unique_ptr<GrowthCurve> make_##name(const CurveSettings&, const AgeMeans&);
NALVI_GROWTH_MODELS(NALVI_DECLARE)
#undef NALVI_DECLARE

std::vector<std::string> model_ids() {
// Each entry expands to its id string with a trailing comma, giving a braced list in list order.
#define NALVI_ID(name, id) id,
  return {NALVI_GROWTH_MODELS(NALVI_ID)};
#undef NALVI_ID
}

std::unique_ptr<GrowthCurve> make_model(const std::string& id, const CurveSettings& settings, const AgeMeans& ages) {
  // Checked before any id is matched, so even an unknown id with no weighted data reports the
  // missing observations.
  if (ages.empty()) throw Failure("No hay observaciones con peso.");
// Compares id with each listed id in turn; a match returns that factory's model (which may itself
// throw Failure), and no match falls through to the unknown-model Failure.
#define NALVI_MAKE(name, model_id) \
  if (id == model_id) return make_##name(settings, ages);
  NALVI_GROWTH_MODELS(NALVI_MAKE)
#undef NALVI_MAKE
  throw Failure("Modelo desconocido: \"" + id + "\"");
}

}  // namespace nalvi::models
