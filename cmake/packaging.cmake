# SPDX-License-Identifier: GPL-3.0-or-later
# What `make package` puts in the Debian package besides the two programs
# (installed by src/app and src/cli): manual pages, bash completion, AppStream
# metadata; and how CPack builds the .deb.

set(NALVI_RESOURCES ${PROJECT_SOURCE_DIR}/resources)
# The version is written once, in project(); the pages and the metadata take it
# from there. The release date of the current version is NEWS.md's.
file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS.md _nalvi_news REGEX "^## ${PROJECT_VERSION} ")
string(REGEX MATCH "[0-9]+-[0-9]+-[0-9]+" NALVI_RELEASE_DATE "${_nalvi_news}")
if(NOT NALVI_RELEASE_DATE)
  message(FATAL_ERROR "NEWS.md has no section \"## ${PROJECT_VERSION} (YYYY-MM-DD)\"")
endif()
configure_file(${NALVI_RESOURCES}/io.github.nalvi.Nalvi.metainfo.xml
               ${PROJECT_BINARY_DIR}/io.github.nalvi.Nalvi.metainfo.xml @ONLY)

# Debian ships manual pages gzipped; -n keeps the name and date out of the
# archive so that the package is reproducible.
find_program(NALVI_GZIP gzip REQUIRED)
set(nalvi_man_pages)
foreach(page nalvi.1 nalvi-cli.1)
  set(out ${PROJECT_BINARY_DIR}/man/${page}.gz)
  configure_file(${NALVI_RESOURCES}/man/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(OUTPUT ${out}
    COMMAND ${NALVI_GZIP} -9n -c ${PROJECT_BINARY_DIR}/man/${page} > ${out}
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page}
    VERBATIM)
  list(APPEND nalvi_man_pages ${out})
endforeach()
add_custom_target(nalvi_man ALL DEPENDS ${nalvi_man_pages})
install(FILES ${nalvi_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${NALVI_RESOURCES}/bash-completion/nalvi-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_BINARY_DIR}/io.github.nalvi.Nalvi.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian policy: the licence in machine-readable form, and the changes, in
# /usr/share/doc/nalvi.
set(NALVI_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/nalvi)
set(_nalvi_changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${_nalvi_changelog}
  COMMAND ${NALVI_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/NEWS.md > ${_nalvi_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md
  VERBATIM)
add_custom_target(nalvi_changelog ALL DEPENDS ${_nalvi_changelog})
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${NALVI_DOCDIR})
install(FILES ${_nalvi_changelog} DESTINATION ${NALVI_DOCDIR})

# The package is built from what is already compiled: `make package` builds
# the programs and pages it needs, not the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nalvi)
set(CPACK_PACKAGE_VENDOR "Nalvi")
set(CPACK_PACKAGE_CONTACT "Nalvi maintainers <maintainers@users.noreply.c-seed-2522be68.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "crecimiento de peces según von Bertalanffy")
set(CPACK_PACKAGE_DESCRIPTION
    "Nalvi estima los parámetros de la función de crecimiento de von Bertalanffy
a partir de edades y tallas de peces: cuatro métodos lineales (Ford-Walford,
Gulland, Gulland-Holt, Beverton-Holt) y el ajuste no lineal de
Marquardt-Levenberg, con sus gráficos. nalvi-cli hace los mismos cálculos desde
la línea de órdenes.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# Dependencies are those of the shared libraries the programs link, as
# dpkg-shlibdeps finds them; nothing is listed by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
