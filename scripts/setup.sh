#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Brenta, and generates
# the German and English locales (German shows a decimal comma only when de_DE.UTF-8 exists).
set -euo pipefail
. "$(dirname "$0")/apt_install.sh"
install_missing build-essential cmake pkg-config libwxgtk3.2-dev libssl-dev gettext libgettextpo-dev \
                googletest libgtest-dev xvfb xauth locales clang libclang-rt-14-dev imagemagick \
                x11-utils dpkg-dev lintian appstream desktop-file-utils
# The fleet store: libpq; its tests start their own PostgreSQL server.
install_missing libpq-dev postgresql
# The calibration report's test prints it in a real browser and reads the PDF's text.
install_missing chromium poppler-utils
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
need_locale=0
for l in de_DE.utf8 en_US.utf8; do
  locale -a 2>/dev/null | grep -qx "$l" || need_locale=1
done
if [ $need_locale = 1 ]; then
  for l in "de_DE.UTF-8 UTF-8" "en_US.UTF-8 UTF-8"; do
    grep -qx "$l" /etc/locale.gen 2>/dev/null || echo "$l" | $SUDO tee -a /etc/locale.gen >/dev/null
  done
  $SUDO locale-gen >/dev/null
fi
