#include "app/data_file.h"

#include <utility>

namespace nalvi {

LoadResult load_data_file(Module1& s, const std::string&) {
  s.n_datos = 0;
  s.n_frec = 0;
  throw Failure("La lectura de archivos aún no está disponible.");
}

// Plain double loop: for each j, every later i with a smaller age is exchanged.
static void exchange_sort(Module1& s, bool with_freq) {
  const int n = s.n_datos;
  for (int j = 1; j <= n; ++j) {
    for (int i = j + 1; i <= n; ++i) {
      if (s.edad(i).num < s.edad(j).num) {
        std::swap(s.edad(i), s.edad(j));
        std::swap(s.talla(i), s.talla(j));
        if (with_freq) std::swap(s.frecuencia(i), s.frecuencia(j));
      }
    }
  }
}

void ordenar_edad_talla(Module1& s) { exchange_sort(s, false); }
void ordenar_edad_talla_frec(Module1& s) { exchange_sort(s, true); }

}  // namespace nalvi
