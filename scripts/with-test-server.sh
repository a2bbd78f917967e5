#!/usr/bin/env bash
# Runs a command beside a Firebird server of its own: a folder made for the
# run holds the server's configuration, a security database with a SYSDBA
# password made for the run, its lock and temporary folders; the server
# listens on a free loopback port, runs as the current account, and is
# stopped when the command ends, fails or is interrupted. The machine's own
# server, its port, its security database and its configuration are never
# touched.
#
# The command's environment:
#   ISC_USER, ISC_PASSWORD       SYSDBA and the run's password
#   IMPORTATION_TEST_SERVER      "localhost/PORT": "host:path" names through
#                                the run's server
#   FIREBIRD                     a client configuration in which a plain path
#                                finds no server (its service name names no
#                                port), so the program opens it embedded
#   IMPORTATION_TEST_LOCAL_SERVER
#                                a client configuration (a FIREBIRD folder) in
#                                which a plain path goes through the run's
#                                server, as it goes through the server of this
#                                computer on 3050; for the processes of the
#                                tests of that route only
#   IMPORTATION_TEST_SERVER_PID  the server's process
#   IMPORTATION_TEST_SERVER_CWD  the server's working folder, where it writes
#                                a file given by a bare name; unset where
#                                this system does not show it (the tests that
#                                need it then skip and say why)
#   FIREBIRD_LOCK, FIREBIRD_TMP  the run's own folders for the embedded
#                                engines of the command's processes. The
#                                server keeps its locks in a folder of its
#                                own: a process killed while its engine
#                                works can leave a lock folder it shared in
#                                a state that hangs a server. The engines
#                                still refuse a file another one holds: that
#                                is a lock on the file itself.
set -euo pipefail

if (($# == 0)); then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 2
fi

package="$(dirname "$(dpkg -L firebird3.0-server-core 2>/dev/null |
  grep -m1 '/firebird/3\.0/plugins/libEngine12\.so$')")/.."
package="$(cd "$package" && pwd)"
server_program=/usr/sbin/firebird
for needed in "$server_program" /usr/bin/isql-fb "$package/intl/libfbintl.so"; do
  if [[ ! -e "$needed" ]]; then
    echo "with-test-server: $needed is missing (scripts/install-deps.sh --tests)" >&2
    exit 1
  fi
done

run="$(mktemp -d "${TMPDIR:-/tmp}/importation-firebird-XXXXXX")"
server_pid=""
finish() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [[ -n "$server_pid" ]]; then
    kill "$server_pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$run"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A FIREBIRD folder: the package's programs and messages, the character sets
# as a file of the folder itself (the engine refuses a module that lies
# outside it), and the configuration given.
make_root() {
  local root="$1" conf="$2"
  mkdir -p "$root/intl"
  local entry
  for entry in lib plugins UDF firebird.msg plugins.conf; do
    ln -s "$package/$entry" "$root/$entry"
  done
  ln -s "$package/intl/fbintl.conf" "$root/intl/fbintl.conf"
  cp "$package/intl/libfbintl.so" "$root/intl/"
  printf '%s\n' "$conf" >"$root/firebird.conf"
}

# A loopback port nothing answers on, below the ports the system hands out
# for outgoing connections.
free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 12000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  echo "with-test-server: no free loopback port" >&2
  return 1
}

# File names travel as UTF-8 to the client and the server, which turn them
# into the system's by the locale's character set.
if [[ "$(locale charmap 2>/dev/null)" != UTF-8 ]]; then
  export LC_ALL=C.UTF-8
fi

mkdir -p "$run/lock" "$run/server-lock" "$run/tmp" "$run/work" "$run/data"
export FIREBIRD_LOCK="$run/lock" FIREBIRD_TMP="$run/tmp"
# The program keeps its records of import runs in the user's data folder:
# the run's own, never the account's.
export XDG_DATA_HOME="$run/data"
security="$run/server/security3.fdb"
ISC_PASSWORD="$(openssl rand -hex 12)"

started=0
for _ in 1 2 3; do
  port="$(free_port)"
  rm -rf "$run/server"
  make_root "$run/server" "RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
IpcName = importation-test-$$-$port
ServerMode = Super
SecurityDatabase = $security
UdfAccess = None"
  printf 'security.db = %s\n{\n\tRemoteAccess = false\n}\n' "$security" \
    >"$run/server/databases.conf"
  # The password travels on standard input, never on a command line.
  printf "create database '%s' user SYSDBA;\ncreate or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" \
    "$security" "$ISC_PASSWORD" |
    FIREBIRD="$run/server" FIREBIRD_LOCK="$run/server-lock" isql-fb -q -bail >/dev/null
  (cd "$run/work" && FIREBIRD="$run/server" FIREBIRD_LOCK="$run/server-lock" \
    exec setpriv --pdeathsig TERM -- "$server_program") \
    >"$run/server/output" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    kill -0 "$server_pid" 2>/dev/null || break
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      started=1
      break
    fi
    sleep 0.1
  done
  ((started)) && break
  # Another program took the port meanwhile, or the server failed.
  kill -9 "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
done
if ((!started)); then
  echo "with-test-server: the run's Firebird server did not start:" >&2
  cat "$run/server/output" "$run/server/firebird.log" 2>/dev/null >&2 || true
  exit 1
fi

make_root "$run/local-server" "RemoteServicePort = $port"
make_root "$run/no-server" "RemoteServicePort = 0
RemoteServiceName = importation-no-server"

export ISC_USER=SYSDBA ISC_PASSWORD
export IMPORTATION_TEST_SERVER="localhost/$port"
export IMPORTATION_TEST_LOCAL_SERVER="$run/local-server"
export IMPORTATION_TEST_SERVER_PID="$server_pid"
# The server moves to a folder of its own choosing once started.
if server_cwd="$(readlink "/proc/$server_pid/cwd" 2>/dev/null)"; then
  export IMPORTATION_TEST_SERVER_CWD="$server_cwd"
else
  unset IMPORTATION_TEST_SERVER_CWD
fi
export FIREBIRD="$run/no-server"

# Not exec: the trap stops the server when the command ends.
"$@"
