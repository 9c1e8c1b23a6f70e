// nalvi-cli: the desktop program's computations on a data file, without windows.
#include <iostream>
#include <set>
#include <string>

#include "core/data/output_file.h"
#include "core/data/version.h"
#include "cli/cli_common.h"
#include "cli/commands.h"

namespace nalvi::cli {
namespace {

const char* kUsageText =
    "Uso:\n"
    "  nalvi-cli datos          ARCHIVO [--json]\n"
    "  nalvi-cli ford-walford   ARCHIVO [--json] [--csv SALIDA] [GRÁFICOS]\n"
    "  nalvi-cli gulland        ARCHIVO [--json] [--csv SALIDA] [GRÁFICOS]\n"
    "  nalvi-cli gulland-holt   ARCHIVO [--json] [--csv SALIDA] [GRÁFICOS]\n"
    "  nalvi-cli beverton-holt  ARCHIVO [--linf VALOR] [--json] [--csv SALIDA] [GRÁFICOS]\n"
    "  nalvi-cli marquardt      ARCHIVO [--ponderado] [--iniciales LINF K T0] [--json] [--csv SALIDA]\n"
    "                           [GRÁFICOS]\n"
    "  nalvi-cli curva          ARCHIVO --linf VALOR --k VALOR --t0 VALOR --bmp SALIDA [GRÁFICOS]\n"
    "  nalvi-cli sugerir        ARCHIVO [--ponderado] [--json]\n"
    "  nalvi-cli analisis       ARCHIVO [--ponderado] [--iniciales LINF K T0] [--nivel 0.95]\n"
    "                           [--bootstrap N] [--semilla S] [--json] [--csv SALIDA]\n"
    "  nalvi-cli comparar       ARCHIVO_A ARCHIVO_B [--ponderado] [--nivel 0.95] [--json] [--csv SALIDA]\n"
    "                           [--png SALIDA [--escala 1|2|4]] [--svg SALIDA]\n"
    "  nalvi-cli modelos        ARCHIVO [--modelos LISTA] [--ponderado] [--l0 VALOR]\n"
    "                           [--edades-francis T1,T3] [--error aditivo|multiplicativo]\n"
    "                           [--edad A]... [--talla L]... [--nivel P] [--bootstrap N]\n"
    "                           [--semilla S] [--json] [--csv SALIDA]\n"
    "  nalvi-cli analisis       ARCHIVO --modelo M [las opciones de analisis y de modelos]\n"
    "  nalvi-cli importar       ARCHIVO [--salida NUEVO]\n"
    "  nalvi-cli --help | --version\n"
    "GRÁFICOS: [--bmp SALIDA] [--png SALIDA [--escala 1|2|4]] [--svg SALIDA]\n"
    "Toda orden que lee ARCHIVO admite las opciones de importación [--separador\n"
    "coma|punto-y-coma|tab|espacio] [--decimal punto|coma] [--encabezado N]\n"
    "[--columnas EDAD,TALLA[,FRECUENCIA]] [--codificacion utf-8|latin-1].\n";

const char* kHelpText =
    "nalvi-cli: los cálculos de Nalvi sobre un archivo de datos, sin ventanas.\n"
    "\n"
    "ARCHIVO es un archivo de texto con campos numéricos separados por comas o saltos\n"
    "de línea (edad, talla y, opcionalmente, frecuencia), con el punto como separador\n"
    "decimal, leído igual que con \"Abrir...\" en Nalvi.\n"
    "\n"
    "Órdenes:\n"
    "  datos          muestra las observaciones tal como se cargaron\n"
    "  ford-walford, gulland, gulland-holt, beverton-holt\n"
    "                 el método lineal, como el botón \"Realizar\" de su ventana\n"
    "  marquardt      el ajuste no lineal de Marquardt-Levenberg con su informe\n"
    "  curva          guarda el gráfico de la curva de crecimiento\n"
    "  sugerir        valores iniciales sugeridos a partir de los datos\n"
    "  analisis       análisis del ajuste: óptimo exacto, intervalos de confianza\n"
    "                 (Wald, perfil, bootstrap), medidas del ajuste y residuos\n"
    "  comparar       compara el crecimiento de dos grupos (pruebas de razón de\n"
    "                 verosimilitud y F de parámetros comunes)\n"
    "  modelos        compara modelos de crecimiento (von Bertalanffy, Gompertz,\n"
    "                 logístico, Richards...) por AICc, con pesos de Akaike y promedio\n"
    "  importar       lee ARCHIVO con el importador y escribe el archivo de texto que\n"
    "                 \"Abrir...\" lee (en NUEVO o en la salida estándar)\n"
    "\n"
    "Opciones:\n"
    "  --json                 salida en formato JSON\n"
    "  --bmp SALIDA           guarda el gráfico como mapa de bits en SALIDA\n"
    "  --png SALIDA           guarda el gráfico como PNG (--escala 1, 2 o 4 veces su tamaño)\n"
    "  --svg SALIDA           guarda el gráfico como SVG (vectorial)\n"
    "  --csv SALIDA           guarda los resultados como CSV (UTF-8, separado por comas)\n"
    "  --separador S          importa ARCHIVO con campos separados por coma, punto-y-coma,\n"
    "                         tab o espacio\n"
    "  --decimal D            importa ARCHIVO con separador decimal punto o coma\n"
    "  --encabezado N         importa ARCHIVO saltando sus N primeras líneas\n"
    "  --columnas E,T[,F]     importa ARCHIVO leyendo edad, talla y frecuencia de esas\n"
    "                         columnas (desde 1)\n"
    "  --codificacion C       importa ARCHIVO como utf-8 o latin-1\n"
    "  --salida NUEVO         archivo escrito por importar\n"
    "  --linf VALOR           L_inf (beverton-holt, curva)\n"
    "  --k VALOR, --t0 VALOR  K y t0 (curva)\n"
    "  --ponderado            datos ponderados por la frecuencia (marquardt, analisis, comparar)\n"
    "  --iniciales L K T0     valores iniciales (marquardt, analisis; por omisión 500 1 0.1)\n"
    "  --nivel P              nivel de confianza de los intervalos (analisis) o de la\n"
    "                         lectura (comparar); por omisión 0.95\n"
    "  --bootstrap N          remuestras del bootstrap (analisis; 1000, 0 = ninguna)\n"
    "  --semilla S            semilla del bootstrap (analisis; 1)\n"
    "  --csv SALIDA           guarda la tabla de resultados como CSV (analisis, comparar)\n"
    "  --png SALIDA           guarda el gráfico como PNG de 800 × 600 (analisis: la curva\n"
    "                         con bandas; comparar: las dos curvas); --escala 2 o 4 lo\n"
    "                         multiplica\n"
    "  --svg SALIDA           el mismo gráfico como SVG (analisis, comparar)\n"
    "\n"
    "Estado de salida: 0 correcto; 1 datos o cálculo rechazados (mensaje en la salida\n"
    "de error); 2 línea de órdenes incorrecta.\n";

struct CommandShape {
  int (*run)(const Args&, std::ostream&, std::ostream&);
  std::set<std::string> flags;               // options without a value
  std::map<std::string, int> valued;         // option -> number of values
  std::set<std::string> required;
  int files = 1;                             // data files named on the line
};

// The options of a verb that draws, and of one that also computes.
std::map<std::string, int> with_charts(std::map<std::string, int> options) {
  options.insert({{"--bmp", 1}, {"--png", 1}, {"--escala", 1}, {"--svg", 1}});
  return options;
}
std::map<std::string, int> with_outputs(std::map<std::string, int> options) {
  options = with_charts(std::move(options));
  options.insert({"--csv", 1});
  return options;
}

// Every verb reads ARCHIVO, so every verb takes the importer's options.
const std::map<std::string, int> kImportOptions = {
    {"--separador", 1}, {"--decimal", 1}, {"--encabezado", 1}, {"--columnas", 1}, {"--codificacion", 1}};

const std::map<std::string, CommandShape>& commands() {
  static const std::map<std::string, CommandShape> table = {
      {"datos", {cmd_datos, {"--json"}, {}, {}}},
      {"ford-walford", {cmd_linear, {"--json"}, with_outputs({}), {}}},
      {"gulland", {cmd_linear, {"--json"}, with_outputs({}), {}}},
      {"gulland-holt", {cmd_linear, {"--json"}, with_outputs({}), {}}},
      {"beverton-holt", {cmd_linear, {"--json"}, with_outputs({{"--linf", 1}}), {}}},
      {"marquardt", {cmd_marquardt, {"--json", "--ponderado"}, with_outputs({{"--iniciales", 3}}), {}}},
      {"curva", {cmd_curva, {}, with_charts({{"--linf", 1}, {"--k", 1}, {"--t0", 1}}),
                 {"--bmp", "--linf", "--k", "--t0"}}},
      {"sugerir", {cmd_sugerir, {"--json", "--ponderado"}, {}, {}}},
      {"analisis", {cmd_analisis, {"--json", "--ponderado"},
                    {{"--iniciales", 3}, {"--nivel", 1}, {"--bootstrap", 1}, {"--semilla", 1}, {"--csv", 1},
                     {"--png", 1}, {"--escala", 1}, {"--svg", 1}, {"--modelo", 1}, {"--l0", 1},
                     {"--edades-francis", 1}, {"--error", 1}, {"--edad", 1}, {"--talla", 1}}, {}}},
      {"comparar", {cmd_comparar, {"--json", "--ponderado"},
                    {{"--nivel", 1}, {"--csv", 1}, {"--png", 1}, {"--escala", 1}, {"--svg", 1}}, {}, 2}},
      {"importar", {cmd_importar, {}, {{"--salida", 1}}, {}}},
      {"modelos", {cmd_modelos, {"--json", "--ponderado"},
                   {{"--modelos", 1}, {"--l0", 1}, {"--edades-francis", 1}, {"--error", 1}, {"--edad", 1},
                    {"--talla", 1}, {"--nivel", 1}, {"--bootstrap", 1}, {"--semilla", 1}, {"--csv", 1}}, {}}},
  };
  return table;
}

int usage(std::ostream& err, const std::string& problem) {
  err << "nalvi-cli: " << problem << "\n" << kUsageText;
  return kUsage;
}

}  // namespace

int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  forget_input_files();
  if (argc < 2) return usage(err, "falta la orden");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    out << kUsageText << "\n" << kHelpText;
    return kOk;
  }
  if (command == "--version") {
    out << kAppTitle << " " << version_text() << "\n";
    return kOk;
  }
  const auto found = commands().find(command);
  if (found == commands().end()) return usage(err, "orden desconocida: " + command);
  const CommandShape& shape = found->second;

  Args args;
  args.command = command;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--", 0) == 0) {
      if (shape.flags.count(a)) {
        args.options[a] = {};
        if (a == "--json") args.json = true;
        continue;
      }
      int count = -1;
      if (const auto v = shape.valued.find(a); v != shape.valued.end()) count = v->second;
      else if (const auto w = kImportOptions.find(a); w != kImportOptions.end()) count = w->second;
      if (count < 0) return usage(err, "opción desconocida para " + command + ": " + a);
      // --edad and --talla ask for one quantity each time they are given.
      const bool repeatable = a == "--edad" || a == "--talla";
      if (args.options.count(a) && !repeatable) return usage(err, "opción repetida: " + a);
      std::vector<std::string> values;
      for (int k = 0; k < count; ++k) {
        // An option where a value belongs ("--linf --k 0.3") means the value is
        // missing; negative numbers start with a single dash.
        if (i + 1 >= argc || std::string(argv[i + 1]).rfind("--", 0) == 0) {
          return usage(err, "falta el valor de " + a);
        }
        values.push_back(argv[++i]);
      }
      args.options[a].insert(args.options[a].end(), values.begin(), values.end());
    } else if (args.file.empty()) {
      args.file = a;
    } else if (shape.files == 2 && args.file_b.empty()) {
      args.file_b = a;
    } else {
      return usage(err, "argumento de más: " + a);
    }
  }
  if (args.file.empty()) return usage(err, "falta el ARCHIVO de datos");
  if (shape.files == 2 && args.file_b.empty()) return usage(err, "falta el segundo ARCHIVO de datos");
  for (const auto& r : shape.required) {
    if (!args.has(r)) return usage(err, "falta la opción " + r);
  }
  if (const std::string problem = configure_options(args); !problem.empty()) return usage(err, problem);
  return finish_output(shape.run(args, out, err), out, err);
}

}  // namespace nalvi::cli

