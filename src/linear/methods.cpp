/*
 * Linear method entry points: the two sorting functions do nothing, and every other one throws
 * Failure saying the method is not yet available.
 */
#include "linear/methods.h"

namespace nalvi {

static void unavailable() { throw Failure("Este método aún no está disponible."); }

void ajuste_lineal(Module1&) { unavailable(); }
void ordenar_por_x(Module1&) {}
void ordenar_por_y(Module1&) {}
void metodo_fordw(Module1&) { unavailable(); }
void metodo_gul(Module1&) { unavailable(); }
void metodo_gulh(Module1&) { unavailable(); }
void metodo_bevh(Module1&) { unavailable(); }

}  // namespace nalvi
