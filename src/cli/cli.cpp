// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli: the desktop program's computations on a data file, without windows.
#include <filesystem>
#include <iostream>
#include <new>
#include <set>
#include <string>

#include "core/data/failure.h"
#include "core/data/output_file.h"
#include "core/data/version.h"
#include "cli/cli_checks.h"
#include "cli/cli_common.h"
#include "cli/commands.h"

namespace nalvi::cli {
namespace {

// Besides being printed on errors and with --help, this text is cut up by verb_usage, which relies
// on its layout. Each synopsis starts with two spaces and "nalvi-cli VERB ", its continuations
// start with at least four spaces, and the notes start at column 0. Every line, the last one
// included, ends in a newline.
const char* kUsageText =
    "Uso:\n"
    "  nalvi-cli datos          ARCHIVO [--json]\n"
    "  nalvi-cli ford-walford   ARCHIVO [--json] [--csv SALIDA] [GRÁFICOS]\n"
    "  nalvi-cli gulland        ARCHIVO [--json] [--csv SALIDA] [GRÁFICOS]\n"
    "  nalvi-cli gulland-holt   ARCHIVO [--json] [--csv SALIDA] [GRÁFICOS]\n"
    "  nalvi-cli beverton-holt  ARCHIVO [--linf VALOR] [--json] [--csv SALIDA] [GRÁFICOS]\n"
    "  nalvi-cli marquardt      ARCHIVO [--ponderado] [--iniciales LINF K T0] [--json] [--csv SALIDA]\n"
    "                           [GRÁFICOS]\n"
    "  nalvi-cli curva          ARCHIVO --linf VALOR --k VALOR --t0 VALOR GRÁFICOS\n"
    "  nalvi-cli sugerir        ARCHIVO [--ponderado] [--json]\n"
    "  nalvi-cli analisis       ARCHIVO [--ponderado] [--iniciales LINF K T0] [--nivel 0.95]\n"
    "                           [--bootstrap N] [--semilla S] [--json] [--csv SALIDA]\n"
    "                           [--png SALIDA [--escala 1|2|4]] [--svg SALIDA]\n"
    "  nalvi-cli comparar       ARCHIVO_A ARCHIVO_B [ARCHIVO_C ...] | ARCHIVO --grupo COLUMNA\n"
    "                           [--modelo M [--l0 VALOR] [--edades-francis T1,T3]]\n"
    "                           (M: vb, vb-l0, vb-l0-fija, francis, gompertz, logistico, richards,\n"
    "                           estacional; 2^p modelos de parámetros comunes, p parámetros de M)\n"
    "                           [--varianza comun|por-grupo] [--nombres A,B,...]\n"
    "                           [--ponderado] [--nivel 0.95] [--json] [--csv SALIDA]\n"
    "                           [--png SALIDA [--escala 1|2|4]] [--svg SALIDA]\n"
    "  nalvi-cli estratos       ARCHIVO --grupo COLUMNA [--modelo M [--l0 VALOR] [--edades-francis T1,T3]]\n"
    "                           [--ponderado] [--nivel 0.95]\n"
    "                           (M: vb, vb-l0, vb-l0-fija, francis, gompertz, logistico, richards,\n"
    "                           estacional)\n"
    "                           [--json] [--csv SALIDA] [--png SALIDA [--escala 1|2|4]] [--svg SALIDA]\n"
    "  nalvi-cli modelos        ARCHIVO [--modelos LISTA] [--ponderado] [--l0 VALOR]\n"
    "                           [--edades-francis T1,T3] [--error aditivo|multiplicativo]\n"
    "                           [--edad A]... [--talla L]... [--nivel P] [--bootstrap N]\n"
    "                           [--semilla S] [--json] [--csv SALIDA]\n"
    "                           [--png SALIDA [--escala 1|2|4]] [--svg SALIDA]\n"
    "  nalvi-cli analisis       ARCHIVO --modelo M [las opciones de analisis y de modelos]\n"
    "  nalvi-cli importar       ARCHIVO [--salida NUEVO]\n"
    "  nalvi-cli marcado        ARCHIVO --metodo gulland-holt|munro|fabens|grotag [--alfa A --beta B]\n"
    "                           [--variabilidad] [--error-medida] [--error-medio] [--atipicos] [--estacional]\n"
    "                           [--unidad dias|semanas|meses|años] [--nivel 0.95] [--json] [--csv SALIDA]\n"
    "                           [--png SALIDA [--escala 1|2|4]] [--svg SALIDA] [--estricto]\n"
    "  nalvi-cli frecuencias    ARCHIVO [--ancho W] [--json]\n"
    "  nalvi-cli elefan         ARCHIVO [--ma N] [--raiz] [--busqueda superficie|recocido|genetico]\n"
    "                           [--linf MIN,MAX] [--k MIN,MAX] [--estacional] [--semilla S]\n"
    "                           [--bootstrap N] [--fraccion F] [--json] [--csv SALIDA]\n"
    "                           [--png SALIDA [--escala 1|2|4]] [--svg SALIDA] [--mapa SALIDA]\n"
    "  nalvi-cli elefan-puntuacion ARCHIVO --linf L --k K --tanclaje T [--c C --ts TS] [--ma N]\n"
    "                           [--raiz] [--json]\n"
    "  nalvi-cli powell-wetherall ARCHIVO --desde L1 --hasta L2 [--json] [--png SALIDA] [--svg SALIDA]\n"
    "  nalvi-cli VERBO --help | nalvi-cli --help | --version\n"
    "GRÁFICOS: [--bmp SALIDA] [--png SALIDA [--escala 1|2|4]] [--svg SALIDA] (curva: al menos uno)\n"
    "Donde se admite --csv SALIDA se admite también --csv-excel SALIDA.\n"
    "Toda orden que lee ARCHIVO admite las opciones de importación [--separador\n"
    "coma|punto-y-coma|tab|espacio] [--decimal punto|coma] [--encabezado N]\n"
    "[--columnas EDAD,TALLA[,FRECUENCIA]] [--codificacion utf-8|latin-1].\n";

// Printed only by the global --help, after kUsageText and a blank line; a verb's own --help shows
// just its part of kUsageText.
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
    "  marcado        crecimiento a partir de marcado y recaptura (L1, L2 y el tiempo\n"
    "                 en libertad): Gulland-Holt, Munro, Fabens o GROTAG\n"
    "  comparar       compara el crecimiento de dos o más grupos: todos los modelos\n"
    "                 con parámetros comunes, pruebas de razón de verosimilitud y F,\n"
    "                 AICc, comparaciones por pares (Holm) y la lectura\n"
    "  estratos       el ajuste de cada grupo por separado, en una tabla\n"
    "  modelos        compara modelos de crecimiento (von Bertalanffy, Gompertz,\n"
    "                 logístico, Richards...) por AICc, con pesos de Akaike y promedio\n"
    "  importar       lee ARCHIVO con el importador y escribe el archivo de texto que\n"
    "                 \"Abrir...\" lee (en NUEVO o en la salida estándar)\n"
    "  frecuencias    muestra las muestras de tallas de un archivo de frecuencias\n"
    "                 (fecha, talla, conteo; o tallas y una columna por fecha; o\n"
    "                 fecha y talla de cada pez, agrupadas en clases de --ancho W)\n"
    "  elefan         ELEFAN: la curva de crecimiento de mayor Rn, la región de\n"
    "                 parámetros cercana al máximo y, con --bootstrap, sus intervalos\n"
    "  elefan-puntuacion  ASP, ESP y Rn de una curva dada\n"
    "  powell-wetherall   L_inf y Z/K por Powell-Wetherall entre dos tallas de corte\n"
    "\n"
    "Opciones:\n"
    "  --json                 salida en formato JSON\n"
    "  --bmp SALIDA           guarda el gráfico como mapa de bits en SALIDA\n"
    "  --png SALIDA           guarda el gráfico como PNG (--escala 1, 2 o 4 veces su tamaño)\n"
    "  --svg SALIDA           guarda el gráfico como SVG (vectorial)\n"
    "  --csv SALIDA           guarda los resultados como CSV (UTF-8, separado por comas)\n"
    "  --csv-excel SALIDA     los mismos resultados separados por punto y coma y con coma\n"
    "                         decimal, para una hoja de cálculo en español\n"
    "  --separador S          importa ARCHIVO con campos separados por coma, punto-y-coma,\n"
    "                         tab o espacio\n"
    "  --decimal D            importa ARCHIVO con separador decimal punto o coma\n"
    "  --encabezado N         importa ARCHIVO saltando sus N primeras líneas\n"
    "  --columnas E,T[,F]     importa ARCHIVO leyendo edad, talla y frecuencia de esas\n"
    "                         columnas (desde 1)\n"
    "  --codificacion C       importa ARCHIVO como utf-8 o latin-1\n"
    "  --salida NUEVO         archivo escrito por importar\n"
    "  --grupo COLUMNA        columna de grupo (número o nombre del encabezado; comparar,\n"
    "                         estratos)\n"
    "  --varianza V           comun (una varianza) o por-grupo (una por grupo; comparar)\n"
    "  --modelo M             modelo de crecimiento (comparar, estratos: vb, vb-l0,\n"
    "                         vb-l0-fija, francis, gompertz, logistico, richards,\n"
    "                         estacional; por omisión vb). Con p parámetros se ajustan\n"
    "                         los 2^p modelos de parámetros comunes\n"
    "  --nombres A,B,...      nombres de los grupos (comparar)\n"
    "  --linf VALOR           L_inf (beverton-holt, curva)\n"
    "  --k VALOR, --t0 VALOR  K y t0 (curva)\n"
    "  --medias               el método lineal sobre la talla media de cada edad\n"
    "                         (ford-walford, gulland, gulland-holt, beverton-holt)\n"
    "  --ponderado            datos ponderados por la frecuencia (marquardt, analisis, comparar)\n"
    "  --iniciales L K T0     valores iniciales (marquardt, analisis; por omisión 500 1 0.1)\n"
    "  --nivel P              nivel de confianza de los intervalos (analisis) o de la\n"
    "                         lectura (comparar); por omisión 0.95\n"
    "  --bootstrap N          remuestras del bootstrap (analisis; 1000, 0 = ninguna,\n"
    "                         100000 como máximo)\n"
    "  --semilla S            semilla del bootstrap (analisis; 1)\n"
    "  --csv SALIDA           guarda la tabla de resultados como CSV (analisis, comparar)\n"
    "  --png SALIDA           guarda el gráfico como PNG de 800 × 600 (analisis: la curva\n"
    "                         con bandas; comparar: las dos curvas); --escala 2 o 4 lo\n"
    "                         multiplica\n"
    "  --svg SALIDA           el mismo gráfico como SVG (analisis, comparar)\n"
    "  --metodo M             marcado: gulland-holt, munro, fabens o grotag\n"
    "  --alfa A --beta B      marcado (grotag): tallas de referencia (percentiles 20 y 80 de L1)\n"
    "  --variabilidad         marcado (grotag): estima nu, la variabilidad del crecimiento\n"
    "  --error-medida         marcado (grotag): estima s, el error de medida\n"
    "  --error-medio          marcado (grotag): estima m, la media del error de medida\n"
    "  --atipicos             marcado (grotag): estima p, la proporción de atípicos\n"
    "  --estacional           marcado (grotag): estima u y w, el crecimiento estacional\n"
    "  --unidad U             marcado: unidad del tiempo en libertad (dias, semanas, meses, años)\n"
    "  --estricto             marcado: estado 3 si hubo avisos\n"
    "\n"
    "  --grupo COLUMNA        lee ARCHIVO con el importador y guarda el grupo de cada fila\n"
    "                         (número de columna o nombre en el encabezado)\n"
    "  --filtro COLUMNA=VALOR usa solo las filas con ese valor en esa columna (se puede\n"
    "                         repetir)\n"
    "  --estricto             termina con estado 3 si la orden dio algún aviso\n"
    "\n"
    "Una fila sin edad o sin talla (vacía, NA, NaN, N/A, - o .) se omite y se dice en la\n"
    "salida de error; una frecuencia vacía cuenta como 0. Un archivo que \"Abrir...\" no lee\n"
    "pero el importador sí (encabezado, punto y coma, tabuladores, coma decimal) se lee con\n"
    "los ajustes detectados, dichos en la salida de error.\n"
    "\n"
    "Estado de salida: 0 correcto; 1 datos o cálculo rechazados (mensaje en la salida\n"
    "de error); 2 línea de órdenes incorrecta; 3 solo con --estricto: la orden hizo su\n"
    "trabajo pero dio un aviso (no convergió, sin crecimiento, filas omitidas). Los\n"
    "archivos de salida se escriben todos o ninguno: se colocan en su sitio solo cuando\n"
    "la orden termina bien.\n";

// One verb's entry in the command table. run is called only after the whole line has been parsed
// and checked, and the status it returns goes through finish_output to become the exit status.
struct CommandShape {
  int (*run)(const Args&, std::ostream&, std::ostream&);
  std::set<std::string> flags;        // options without a value
  std::map<std::string, int> valued;  // option -> number of values
  // Options that must be present; run checks only that each one appears, not its values.
  std::set<std::string> required;
  // With 1, a second positional name is a usage error; with -1, see the --grupo checks in run.
  int files = 1;  // data files named on the line; -1: one or more
};

// The options of a verb that draws, and of one that also computes.
std::map<std::string, int> with_charts(std::map<std::string, int> options) {
  // std::map::insert keeps an entry that is already present, so a verb that passes one of these
  // options itself keeps its own value count.
  options.insert({{"--bmp", 1}, {"--png", 1}, {"--escala", 1}, {"--svg", 1}});
  return options;
}
std::map<std::string, int> with_outputs(std::map<std::string, int> options) {
  options = with_charts(std::move(options));
  options.insert({{"--csv", 1}, {"--csv-excel", 1}});
  return options;
}

// Every verb reads ARCHIVO, so every verb takes the importer's options.
const std::map<std::string, int> kImportOptions = {{"--separador", 1}, {"--decimal", 1},      {"--encabezado", 1},
                                                   {"--columnas", 1},  {"--codificacion", 1}, {"--grupo", 1},
                                                   {"--filtro", 1}};
// Options that may be given more than once, each adding a value.
const std::set<std::string> kRepeatable = {"--filtro", "--edad", "--talla"};

// The table is built on first use and shared by every later call. Each verb lists its own options,
// and run also accepts kImportOptions and --estricto for every verb. Being a std::map, the table
// is sorted by verb name, which is also the order command_forms returns. analisis, comparar and
// modelos spell their options out instead of using with_outputs, so none of them takes --bmp.
const std::map<std::string, CommandShape>& commands() {
  static const std::map<std::string, CommandShape> table = {
      {"datos", {cmd_datos, {"--json"}, {}, {}}},
      {"ford-walford", {cmd_linear, {"--json", "--medias"}, with_outputs({}), {}}},
      {"gulland", {cmd_linear, {"--json", "--medias"}, with_outputs({}), {}}},
      {"gulland-holt", {cmd_linear, {"--json", "--medias"}, with_outputs({}), {}}},
      {"beverton-holt", {cmd_linear, {"--json", "--medias"}, with_outputs({{"--linf", 1}}), {}}},
      {"marquardt", {cmd_marquardt, {"--json", "--ponderado"}, with_outputs({{"--iniciales", 3}}), {}}},
      {"curva", {cmd_curva, {}, with_charts({{"--linf", 1}, {"--k", 1}, {"--t0", 1}}), {"--linf", "--k", "--t0"}}},
      {"sugerir", {cmd_sugerir, {"--json", "--ponderado"}, {}, {}}},
      {"analisis",
       {cmd_analisis,
        {"--json", "--ponderado"},
        {{"--iniciales", 3},
         {"--nivel", 1},
         {"--bootstrap", 1},
         {"--semilla", 1},
         {"--csv", 1},
         {"--csv-excel", 1},
         {"--png", 1},
         {"--escala", 1},
         {"--svg", 1},
         {"--modelo", 1},
         {"--l0", 1},
         {"--edades-francis", 1},
         {"--error", 1},
         {"--edad", 1},
         {"--talla", 1}},
        {}}},
      {"comparar",
       {cmd_comparar,
        {"--json", "--ponderado", "--estricto"},
        {{"--nivel", 1},
         {"--csv", 1},
         {"--csv-excel", 1},
         {"--png", 1},
         {"--escala", 1},
         {"--svg", 1},
         {"--grupo", 1},
         {"--modelo", 1},
         {"--l0", 1},
         {"--edades-francis", 1},
         {"--varianza", 1},
         {"--nombres", 1}},
        {},
        -1}},
      {"importar", {cmd_importar, {}, {{"--salida", 1}}, {}}},
      {"modelos",
       {cmd_modelos,
        {"--json", "--ponderado"},
        {{"--modelos", 1},
         {"--l0", 1},
         {"--edades-francis", 1},
         {"--error", 1},
         {"--edad", 1},
         {"--talla", 1},
         {"--nivel", 1},
         {"--bootstrap", 1},
         {"--semilla", 1},
         {"--csv", 1},
         {"--png", 1},
         {"--escala", 1},
         {"--svg", 1}},
        {}}},
      {"marcado",
       {cmd_marcado,
        {"--json", "--variabilidad", "--error-medida", "--error-medio", "--atipicos", "--estacional", "--estricto"},
        {{"--metodo", 1},
         {"--alfa", 1},
         {"--beta", 1},
         {"--unidad", 1},
         {"--nivel", 1},
         {"--csv", 1},
         {"--png", 1},
         {"--escala", 1},
         {"--svg", 1}},
        {"--metodo"}}},
      {"estratos",
       {cmd_estratos,
        {"--json", "--ponderado", "--estricto"},
        {{"--grupo", 1},
         {"--modelo", 1},
         {"--l0", 1},
         {"--edades-francis", 1},
         {"--nivel", 1},
         {"--csv", 1},
         {"--csv-excel", 1},
         {"--png", 1},
         {"--escala", 1},
         {"--svg", 1}},
        {"--grupo"}}},
      {"frecuencias", {cmd_frecuencias, {"--json"}, {{"--ancho", 1}}, {}}},
      {"elefan",
       {cmd_elefan,
        {"--json", "--raiz", "--estacional"},
        {{"--ma", 1},
         {"--busqueda", 1},
         {"--linf", 1},
         {"--k", 1},
         {"--semilla", 1},
         {"--bootstrap", 1},
         {"--fraccion", 1},
         {"--ancho", 1},
         {"--mapa", 1},
         {"--csv", 1},
         {"--png", 1},
         {"--escala", 1},
         {"--svg", 1}},
        {}}},
      {"elefan-puntuacion",
       {cmd_elefan_puntuacion,
        {"--json", "--raiz"},
        {{"--linf", 1}, {"--k", 1}, {"--tanclaje", 1}, {"--c", 1}, {"--ts", 1}, {"--ma", 1}, {"--ancho", 1}},
        {"--linf", "--k", "--tanclaje"}}},
      {"powell-wetherall",
       {cmd_powell_wetherall,
        {"--json"},
        {{"--desde", 1}, {"--hasta", 1}, {"--png", 1}, {"--escala", 1}, {"--svg", 1}, {"--ancho", 1}},
        {"--desde", "--hasta"}}},
  };
  return table;
}

// Writes the problem on one line, then the whole synopsis text, and returns kUsage, the status for
// a wrong command line.
int usage(std::ostream& err, const std::string& problem) {
  err << "nalvi-cli: " << problem << "\n" << kUsageText;
  return kUsage;
}

// The usage lines of one verb (its synopsis lines and their continuations)
// and the notes that follow the synopses.
std::string verb_usage(const std::string& command) {
  std::string text = "Uso:\n";
  // The trailing space matters: for "elefan", own is "  nalvi-cli elefan ", so the
  // elefan-puntuacion synopsis does not match. For "analisis", both of its synopses match and both
  // are kept.
  const std::string own = "  nalvi-cli " + command + " ";
  const std::string usage = kUsageText;
  bool in_verb = false;
  std::size_t start = 0;
  while (start < usage.size()) {
    // Each line is taken with its newline. Because the text ends in one, end is never npos, and
    // start stops exactly at the text's size.
    const std::size_t end = usage.find('\n', start);
    const std::string line = usage.substr(start, end - start + 1);
    start = end + 1;
    // A synopsis line turns in_verb on or off depending on whether it belongs to this verb. A
    // continuation line, which starts with four spaces, keeps the current state, and any other
    // line ends it.
    if (line.rfind("  nalvi-cli ", 0) == 0) in_verb = line.rfind(own, 0) == 0;
    else if (line.rfind("    ", 0) != 0) in_verb = false;
    // Notes are the lines at column 0 except "Uso:", which already heads the text: the GRÁFICOS
    // line and the lines after it. Every verb's help therefore ends with all of them.
    const bool note = line.rfind("  ", 0) != 0 && line.rfind("Uso:", 0) != 0;
    if (in_verb || note) text += line;
  }
  return text;
}

// The options that name files this run writes: one file under two of them
// would keep only the last written.
const char* const kOutputOptions[] = {"--bmp", "--png", "--svg", "--csv", "--csv-excel", "--salida"};

std::string repeated_output(const Args& args) {
  std::map<std::string, std::string> seen;  // normal form of the name -> option
  for (const char* option : kOutputOptions) {
    if (!args.has(option)) continue;
    const std::string name = std::filesystem::path(args.value(option)).lexically_normal().string();
    const auto [at, fresh] = seen.emplace(name, option);
    if (!fresh) return "el mismo archivo de salida para " + at->second + " y " + option + ": " + args.value(option);
  }
  return {};
}

}  // namespace

// Describes every verb for callers outside this file: its flags, its valued options followed by
// kImportOptions, its required options and its file count, with verbs in name order.
std::vector<CommandForm> command_forms() {
  std::vector<CommandForm> forms;
  for (const auto& [name, shape] : commands()) {
    CommandForm f;
    f.name = name;
    f.files = shape.files;
    f.flags.assign(shape.flags.begin(), shape.flags.end());
    f.valued.assign(shape.valued.begin(), shape.valued.end());
    f.valued.insert(f.valued.end(), kImportOptions.begin(), kImportOptions.end());
    f.required.assign(shape.required.begin(), shape.required.end());
    forms.push_back(std::move(f));
  }
  return forms;
}

// Parses and checks the whole line before any verb runs, and every command-line problem returns
// through usage. The checks run in this order: verb, --help, each argument, file count, required
// options, repeated outputs, configure_options and UTF-16 files. Only then does the verb run and
// its outputs get committed.
int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  forget_input_files();
  if (argc < 2) return usage(err, "falta la orden");
  const std::string command = argv[1];
  // Recognized only as the first argument; after a verb, --help shows that verb's usage instead.
  if (command == "--help" || command == "-h") {
    out << kUsageText << "\n" << kHelpText;
    return finish_output(kOk, out, err);
  }
  if (command == "--version") {
    out << kAppTitle << " " << version_text() << "\n";
    return finish_output(kOk, out, err);
  }
  const auto found = commands().find(command);
  // Verb names must match exactly; no abbreviation is accepted.
  if (found == commands().end()) return usage(err, "orden desconocida: " + command);
  const CommandShape& shape = found->second;
  // Scanned before anything else is checked, so "nalvi-cli curva --help" prints the usage even
  // without a file or the required options.
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      out << verb_usage(command);
      return finish_output(kOk, out, err);
    }
  }

  Args args;
  args.command = command;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Only a leading "--" makes an option; any other argument, including one with a single dash
    // such as "-3", is taken as a file name.
    if (a.rfind("--", 0) == 0) {
      // A flag takes no value, and --estricto is a flag for every verb. Giving a flag twice is not
      // an error; it is simply set again.
      if (shape.flags.count(a) || a == "--estricto") {
        args.options[a] = {};
        if (a == "--json") args.json = true;
        continue;
      }
      // The verb's own value count is looked up first, then the importer's; an option found in
      // neither is unknown for this verb.
      int count = -1;
      if (const auto v = shape.valued.find(a); v != shape.valued.end()) count = v->second;
      else if (const auto w = kImportOptions.find(a); w != kImportOptions.end()) count = w->second;
      if (count < 0) return usage(err, "opción desconocida para " + command + ": " + a);
      // Only options in kRepeatable may come again, and their values are appended in order; any
      // other option given twice is a usage error.
      if (args.options.count(a) && !kRepeatable.count(a)) return usage(err, "opción repetida: " + a);
      std::vector<std::string> values;
      // Example: "--iniciales 500 1 0.1" takes three values, while "--iniciales 500 1 --json"
      // fails on the third. "--t0 -0.5" works because only "--" counts as an option.
      for (int k = 0; k < count; ++k) {
        // An option where a value belongs ("--linf --k 0.3") means the value is
        // missing; negative numbers start with a single dash.
        if (i + 1 >= argc || std::string(argv[i + 1]).rfind("--", 0) == 0) {
          return usage(err, "falta el valor de " + a);
        }
        values.push_back(argv[++i]);
      }
      std::vector<std::string>& kept = args.options[a];
      kept.insert(kept.end(), values.begin(), values.end());
    } else if (args.file.empty()) {
      args.file = a;
      args.files.push_back(a);
    } else if ((shape.files == 2 || shape.files < 0) && args.file_b.empty()) {
      args.file_b = a;
      args.files.push_back(a);
    } else if (shape.files < 0) {
      args.files.push_back(a);
    } else {
      return usage(err, "argumento de más: " + a);
    }
  }
  if (args.file.empty()) return usage(err, "falta el ARCHIVO de datos");
  if (shape.files == 2 && args.file_b.empty()) return usage(err, "falta el segundo ARCHIVO de datos");
  // One file or more: several files are the groups, one file is split by --grupo.
  if (shape.files < 0 && !args.has("--grupo") && args.file_b.empty()) {
    return usage(err, "falta el segundo ARCHIVO de datos (o --grupo COLUMNA)");
  }
  // For example, "comparar a.csv b.csv --grupo sexo" is rejected, naming b.csv.
  if (shape.files < 0 && args.has("--grupo") && !args.file_b.empty()) {
    return usage(err, "argumento de más: " + args.file_b + " (con --grupo se lee un solo ARCHIVO)");
  }
  for (const auto& r : shape.required) {
    if (!args.has(r)) return usage(err, "falta la opción " + r);
  }
  // curva only draws, so besides its required options it needs at least one chart file.
  if (command == "curva" && !args.has("--bmp") && !args.has("--png") && !args.has("--svg")) {
    return usage(err, "falta la opción --bmp, --png o --svg");
  }
  // Checked before any input file is read, so a clash stops the run before anything is written.
  if (const std::string problem = repeated_output(args); !problem.empty()) return usage(err, problem);
  // configure_options reports a problem as a message; an empty message lets the run continue.
  if (const std::string problem = configure_options(args); !problem.empty()) return usage(err, problem);
  // Without --codificacion a UTF-16 file would fail on its first field as "?2?".
  if (!args.has("--codificacion")) {
    // Every named file is checked, including each group file of comparar. A problem here is
    // reported through reject, not usage, because it concerns the data rather than the line.
    for (const std::string& file : args.files) {
      if (const auto problem = utf16_problem(file)) return reject(err, *problem);
    }
  }
  // Every output of the run is placed only once the run has succeeded and its
  // standard output arrived: a failure replaces none of them.
  OutputBatch outputs;
  int ran = kOk;
  try {
    // Only std::bad_alloc is turned into a rejection here; any other exception leaves run without
    // committing the outputs.
    ran = shape.run(args, out, err);
  } catch (const std::bad_alloc&) {
    ran = reject(err, "No hay memoria suficiente para completar la orden " + command + ".");
  }
  // --estricto: a run that did its job but warned says so in its status.
  if (ran == kOk && args.has("--estricto") && args.warnings > 0) ran = kWarned;
  const int status = finish_output(ran, out, err);
  // A rejected or wrong-line status commits nothing. kOk and kWarned both place the outputs, so a
  // run that warned still writes its files.
  if (status == kRejected || status == kUsage) return status;
  try {
    outputs.commit();
  } catch (const Failure& f) {
    // A failure while placing the files becomes a rejection, even though finish_output has already
    // run.
    return reject(err, f.what());
  }
  return status;
}

}  // namespace nalvi::cli
