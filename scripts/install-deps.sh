#!/usr/bin/env bash
# Installs every Debian package the project builds, runs or tests with. Quiet when all is there.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev clang-format
  # Qt 5
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite qtmultimedia5-dev libqt5webkit5-dev libqt5svg5-dev
  qttools5-dev-tools libqt5multimedia5-plugins
  # TIFF pictures (one of the local picture kinds) read through Qt's image formats plugins
  qt5-image-formats-plugins
  # media and pictures
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libyuv-dev libpng-dev libjpeg-dev
  libspandsp-dev libasound2-dev libx11-dev libxext-dev libgl-dev
  # crypto, formats, protocols
  libssl-dev libjsoncpp-dev libqrencode-dev libinih-dev libxlsxwriter-dev gsoap libgsoap-dev
  libboost-all-dev rapidjson-dev librapidxml-dev zlib1g-dev
  # tests and tools
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth ffmpeg sqlite3 libsqlite3-dev openssl
  # QR codes shown by the device pages are read back by zbarimg
  zbar-tools
  gstreamer1.0-rtsp gir1.2-gst-rtsp-server-1.0 python3-gi python3-openpyxl
  # the ONVIF tests' RTSP server (tools/onvifsim/rtsp-server.py): encoders, payloaders, gst-inspect-1.0
  gstreamer1.0-tools
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav
  imagemagick fonts-dejavu-core fonts-liberation python3-numpy python3-pil alsa-utils python3-crcmod
  # network namespaces of the LAN broadcast tests (unshare comes with util-linux)
  iproute2
  # ONVIF tests: raw HTTP (curl), XML checks of dumped requests (xmllint)
  curl libxml2-utils
  # the Persian date conversion is checked against ICU's calendar
  libicu-dev
  # the shell's tab drag tests move a real pointer; the client's end-to-end tests drive its keys too
  xdotool
  # the parameter page scripts count and pick parts of large answers
  jq
  # the client's end-to-end tests: a window manager that activates windows; Qt's own translated texts
  openbox qttranslations5-l10n
  # stored secrets are read back by an AES-GCM reader apart from the client's
  python3-cryptography
  # an end-to-end test that finds the client stuck prints its threads' stacks
  gdb
  # a benchmark reads a program's peak resident size with GNU time
  time
)

# One query for all (one per package takes seconds on a busy machine, at every start of run.sh); a package
# dpkg does not know is missing too.
declare -A installed=()
while read -r name state; do
  [ "$state" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${#missing[@]} package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
