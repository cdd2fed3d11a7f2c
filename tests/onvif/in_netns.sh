#!/bin/sh
# Runs a command inside a user and network namespace of its own where only lo exists (and is up), so
# WS-Discovery probes leave from 127.0.0.1 as in the product and parallel tests cannot hear each
# other. Where namespaces are refused, runs it in the host namespace with
# KXONVIF_TEST_HOST_NAMESPACE=1: the search then probes from 127.0.0.1 only (CTest serialises these
# tests on the discovery port).
#   in_netns.sh COMMAND [ARGS...]
if unshare -rn true 2>/dev/null; then
    exec unshare -rn sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
echo "in_netns.sh: network namespaces refused; using the host namespace on 127.0.0.1" >&2
KXONVIF_TEST_HOST_NAMESPACE=1 exec "$@"
