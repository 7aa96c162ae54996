#!/usr/bin/env bash
# Builds the host's project in consumer/ against an installed Kovra, once
# through its CMake package and once through pkg-config, and runs both
# programs.
#   installed_consumer.sh --build-dir DIR   install DIR's build into a
#                                           temporary prefix and use that
#   installed_consumer.sh --system          use the Kovra installed on the
#                                           machine (the Debian packages)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d /tmp/kovra-consumer-XXXXXX)"
trap 'rm -rf "$work"' EXIT

case "${1:-}" in
  --build-dir)
    prefix="$work/prefix"
    cmake --install "$2" --prefix "$prefix" >/dev/null
    # The layout a host relies on.
    for path in bin/kovractl bin/kovra-at bin/kovra-sim sbin/kovra-pppconfd sbin/kovra-dnsd \
                include/kovra/engine.h include/kovra/session.h etc/kovra/preferences.json \
                etc/kovra/settings.json share/kovra/ppp/usb-modem.chat \
                share/dbus-1/system.d/org.kovra.Notifications.conf lib/udev/rules.d/90-kovra.rules \
                lib/systemd/system/kovra-pppconfd.service lib/systemd/system/kovra-dnsd.service; do
      [ -e "$prefix/$path" ] || { echo "not installed: $path" >&2; exit 1; }
    done
    pc="$(find "$prefix" -name kovra.pc -print -quit)"
    libdir="$(dirname "$(dirname "$pc")")"
    cmake_args=(-DCMAKE_PREFIX_PATH="$prefix")
    export PKG_CONFIG_PATH="$(dirname "$pc")"
    export LD_LIBRARY_PATH="$libdir"
    ;;
  --system)
    cmake_args=()
    ;;
  *)
    echo "usage: $0 --build-dir DIR | --system" >&2
    exit 2
    ;;
esac

echo "== with CMake (find_package(kovra 0.1))"
cmake -S "$here/consumer" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${cmake_args[@]}" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/engine_user"
"$work/cmake/session_user"

echo "== with pkg-config (kovra $(pkg-config --modversion kovra))"
mkdir -p "$work/pc"
cc -std=c11 -Wall -Wextra -Werror -o "$work/pc/engine_user" "$here/consumer/engine_user.c" \
   $(pkg-config --cflags --libs kovra)
c++ -std=c++20 -Wall -Wextra -Werror -o "$work/pc/session_user" "$here/consumer/session_user.cpp" \
   $(pkg-config --cflags --libs kovra)
"$work/pc/engine_user"
"$work/pc/session_user"
