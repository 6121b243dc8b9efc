#!/usr/bin/env bash
# Installs the Debian packages that building and testing KVT need, only those that are missing.
# Safe to run again; works as root on a fresh Debian 12 machine (uses sudo otherwise).
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev libomp-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n fonts-wqy-microhei
  libpugixml-dev libxlsxwriter-dev libzip-dev libxml2-utils
  libopenblas-dev liblapacke-dev libsuitesparse-dev
  libgeographiclib-dev geographiclib-tools libproj-dev proj-bin libeigen3-dev
  libdxflib-dev python3-ezdxf python3-openpyxl python3-docx python3-numpy python3-shapely gpsbabel
  python3-markdown
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
