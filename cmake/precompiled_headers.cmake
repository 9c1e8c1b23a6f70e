# SPDX-License-Identifier: GPL-3.0-or-later
# Precompiled headers: the library headers that most files of a layer include
# (the standard library and Eigen in the core, Qt in the drawing
# and the windows, GoogleTest in the tests) are parsed once per target instead
# of once per file. They change no generated code. Switch them off with
# -DNALVI_PCH=OFF to check that every file includes what it uses.
option(NALVI_PCH "Precompile the headers most files include" ON)

set(NALVI_PCH_STD
  <algorithm> <array> <cmath> <cstdint> <functional> <limits> <map> <memory>
  <optional> <string> <string_view> <utility> <vector>)
# Boost.Math stays out: few files use it, and with it GCC 12 inlines
# differently and warns falsely (-Warray-bounds) on string concatenations.
set(NALVI_PCH_CORE
  ${NALVI_PCH_STD}
  <Eigen/Dense>)
set(NALVI_PCH_GUI
  ${NALVI_PCH_STD}
  <QColor> <QFont> <QImage> <QPainter> <QString> <QStringList>)
set(NALVI_PCH_WIDGETS
  ${NALVI_PCH_GUI}
  <QAction> <QApplication> <QCheckBox> <QClipboard> <QComboBox> <QFileInfo> <QFormLayout> <QGroupBox>
  <QHBoxLayout> <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QPlainTextEdit> <QPushButton>
  <QSplitter> <QTabWidget> <QTableWidget> <QTimer> <QVBoxLayout> <QWidget>)
set(NALVI_PCH_TEST
  <gtest/gtest.h> <filesystem> <fstream> <sstream>)

# nalvi_precompile(TARGET KIND): KIND is core, gui, widgets, test-core,
# test-gui or test-widgets.
function(nalvi_precompile target kind)
  if(NOT NALVI_PCH)
    return()
  endif()
  set(headers)
  if(kind MATCHES "^test-")
    list(APPEND headers ${NALVI_PCH_TEST})
    string(REGEX REPLACE "^test-" "" kind "${kind}")
  endif()
  string(TOUPPER "${kind}" upper)
  list(APPEND headers ${NALVI_PCH_${upper}})
  target_precompile_headers(${target} PRIVATE ${headers})
  nalvi_pch_warnings(${target})
endfunction()

# nalvi_precompile_like(TARGET OTHER): TARGET uses OTHER's precompiled header
# (both built with the same flags), so that it is compiled once.
function(nalvi_precompile_like target other)
  if(NOT NALVI_PCH)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${other})
  nalvi_pch_warnings(${target})
endfunction()

# GCC 12 loses, through a precompiled header, the system-header mark of the
# standard library's string code it inlines, and then reports its known false
# -Warray-bounds (optimised) and -Wstringop-overflow (with the sanitizers) on
# string concatenations; the code generated is the same with and without the
# header precompiled.
function(nalvi_pch_warnings target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
endfunction()
