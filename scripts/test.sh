#!/usr/bin/env bash
# Installs what is missing, builds, starts a Firebird server on loopback for
# the server-mode tests (with a SYSDBA password of this run, handed to the
# tool through ISC_USER / ISC_PASSWORD), runs ctest and stops the server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh" --tests
"$root/scripts/build.sh"

security=/var/lib/firebird/3.0/system/security3.fdb
server_was_running=0
pgrep -x firebird >/dev/null && server_was_running=1
/etc/init.d/firebird3.0 stop >/dev/null 2>&1 || true

export ISC_USER=SYSDBA
ISC_PASSWORD="$(openssl rand -hex 8)"
export ISC_PASSWORD
# Set the password through the embedded engine while the server is down; the
# password travels on standard input, never on a command line.
printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$ISC_PASSWORD" |
  isql-fb -q -user SYSDBA "$security" >/dev/null
chown firebird:firebird "$security" 2>/dev/null || true

stop_server() {
  /etc/init.d/firebird3.0 stop >/dev/null 2>&1 || true
  if ((server_was_running)); then /etc/init.d/firebird3.0 start >/dev/null 2>&1 || true; fi
}
trap stop_server EXIT
/etc/init.d/firebird3.0 start >/dev/null
for _ in $(seq 50); do
  (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null && break
  sleep 0.2
done
export IMPORTATION_TEST_SERVER=localhost

cd "$build"
ctest --output-on-failure -j2 "$@"
