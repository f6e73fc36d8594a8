#!/usr/bin/env bash
# The kit instance of the program start tests, with an installation of its
# own whose bin/ holds the recording stand-in as xdqtext and as sh (and lib/
# the host's adapter, which the kit's server loads), and a PATH folder that
# holds the stand-in as xdqtext too.
#   demon_progkit.sh create KIT ROOT INSTANCE STANDIN ADAPTER
#   demon_progkit.sh destroy KIT ROOT INSTANCE
set -euo pipefail
cmd=$1 kit=$2 root=$3 instance=$4
case $cmd in
  create)
    bash "$kit" destroy "$root" --instance "$instance" >/dev/null 2>&1 || true
    rm -rf "$root"
    mkdir -p "$root/install/bin" "$root/install/lib" "$root/path"
    install -m 0755 "$6" "$root/install/lib/xdqadapter.so"
    for target in install/bin/xdqtext install/bin/sh path/xdqtext; do
      install -m 0755 "$5" "$root/$target"
    done
    bash "$kit" create "$root" --instance "$instance" --install "$root/install" >/dev/null
    ;;
  destroy)
    bash "$kit" destroy "$root" --instance "$instance" >/dev/null
    rm -rf "$root"
    ;;
  *) echo "usage: demon_progkit.sh create|destroy KIT ROOT INSTANCE [STANDIN ADAPTER]" >&2; exit 1 ;;
esac
