#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a user gets it: built by CPack from this build,
# unpacked with dpkg-deb, its nalvi-cli run on a fixture, and the files that
# put Nalvi in the menu, in `man` and in bash completion checked.
# Usage: package_test.sh BUILD_DIR VERSION BUILT_NALVI_CLI FIXTURE
set -euo pipefail
build=$1 version=$2 built_cli=$3 fixture=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FALLO: $*" >&2; failures=$((failures + 1)); }

if ! cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "FALLO: cpack" >&2
  exit 1
fi
deb=$tmp/out/nalvi_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  ls "$tmp/out" >&2
  echo "FALLO: no se escribió $(basename "$deb")" >&2
  exit 1
fi

# Dependencies come from the linked libraries (dpkg-shlibdeps), never by hand.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6; do
  [[ $depends == *"$lib "* || $depends == *"$lib," || $depends == *"$lib" ]] || fail "Depends sin $lib: $depends"
done

root=$tmp/root
dpkg-deb -x "$deb" "$root"
app_id=io.github.nalvi.Nalvi
desktop=$root/usr/share/applications/$app_id.desktop
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
man1=$root/usr/share/man/man1
completion=$root/usr/share/bash-completion/completions/nalvi-cli
for f in usr/bin/nalvi usr/bin/nalvi-cli; do
  [ -x "$root/$f" ] || fail "falta el programa /$f"
done
for f in "$desktop" "$metainfo" "$man1/nalvi.1.gz" "$man1/nalvi-cli.1.gz" "$completion" \
         "$root/usr/share/icons/hicolor/256x256/apps/nalvi.png" \
         "$root/usr/share/icons/hicolor/scalable/apps/nalvi.svg"; do
  [ -f "$f" ] || fail "falta ${f#"$root"}"
done
[ $failures -eq 0 ] || exit 1

# The packaged program gives what the built one gives.
cli=$root/usr/bin/nalvi-cli
[ "$("$cli" --version)" = "Nalvi Versión $version" ] || fail "nalvi-cli --version: $("$cli" --version)"
"$cli" datos "$fixture" >"$tmp/packaged.txt" || fail "nalvi-cli datos terminó con $?"
"$built_cli" datos "$fixture" >"$tmp/built.txt"
cmp -s "$tmp/packaged.txt" "$tmp/built.txt" || fail "nalvi-cli datos da otra salida que el programa compilado"
[ -s "$tmp/packaged.txt" ] || fail "nalvi-cli datos no escribió nada"
# It draws through the drawing module installed beside it, to the same bytes.
"$cli" curva "$fixture" --linf 100 --k 0.3 --t0 0 --bmp "$tmp/packaged.bmp" ||
  fail "nalvi-cli curva terminó con $?"
"$built_cli" curva "$fixture" --linf 100 --k 0.3 --t0 0 --bmp "$tmp/built.bmp"
cmp -s "$tmp/packaged.bmp" "$tmp/built.bmp" || fail "nalvi-cli curva dibuja otro mapa de bits que el programa compilado"

# Every command that nalvi-cli --help lists has its place in the manual page
# and in the completion. The pages are read unpacked: a grep -q that ends a
# pipe early would fail it under pipefail.
for page in nalvi.1 nalvi-cli.1; do
  gzip -dc "$man1/$page.gz" >"$tmp/$page" || fail "$page.gz no es gzip"
  grep -q '^\.TH ' "$tmp/$page" || fail "$page sin cabecera .TH"
done
sed 's/\\-/-/g' "$tmp/nalvi-cli.1" >"$tmp/nalvi-cli.txt"
commands=$("$cli" --help | sed -n 's/^  nalvi-cli \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || fail "nalvi-cli --help no lista órdenes"
for c in $commands; do
  grep -q "^\\\\fBnalvi-cli $c\\\\fP" "$tmp/nalvi-cli.txt" || fail "la página de manual no trae la orden $c"
  grep -q "\\b$c\\b" "$completion" || fail "la completación no trae la orden $c"
done
bash -n "$completion" || fail "la completación no es bash válido"

# The desktop entry opens a data file named on the command line and is found
# by the AppStream metadata under the same name.
grep -qx 'Exec=nalvi %f' "$desktop" || fail "Exec de la entrada de escritorio"
grep -qx 'MimeType=text/csv;' "$desktop" || fail "MimeType de la entrada de escritorio"
grep -q "<id>$app_id</id>" "$metainfo" || fail "id de los metadatos AppStream"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "launchable de los metadatos"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate no está instalado: no se valida la entrada de escritorio"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
else
  echo "appstreamcli no está instalado: no se validan los metadatos"
fi

# Debian's own checks of the package, the copyright file's among them; an
# error fails the test.
copyright=$root/usr/share/doc/nalvi/copyright
[ -f "$copyright" ] || fail "falta /usr/share/doc/nalvi/copyright"
grep -q '^License: GPL-3.0-or-later' "$copyright" || fail "copyright sin GPL-3.0-or-later"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "metadatos sin project_license"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metadatos sin la versión $version"
if command -v lintian >/dev/null; then
  lintian --fail-on error --no-tag-display-limit "$deb" >"$tmp/lintian.log" 2>&1 || {
    cat "$tmp/lintian.log" >&2
    fail "lintian"
  }
else
  echo "lintian no está instalado: no se revisa el paquete"
fi

[ $failures -eq 0 ] || exit 1
echo "$(basename "$deb"): correcto"
