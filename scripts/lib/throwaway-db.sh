# Sourced by scripts/test, scripts/bench and scripts/screenshots: starts a MariaDB server
# of its own in a temporary folder on a free loopback port, exports LUMARO_TEST_DB_* for
# the programs that use it, and stops and removes it when the calling script exits (also on
# Ctrl-C or a kill). A caller that sets its own EXIT trap calls throwaway_db_stop in it.
# LUMARO_DB_EMPTY=1 (the default here) skips the demo database; with LUMARO_DB_EMPTY=0 the
# demo database is loaded and $THROWAWAY_TMP/lumaro.ini is a settings file pointing at it.

throwaway_db_start() {
  local root=$1
  THROWAWAY_TMP=$(mktemp -d "${TMPDIR:-/tmp}/lumaro-db.XXXXXX")
  local port pass
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  pass="t$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
  printf '[database]\npassword=%s\nport=%s\nsocket=%s\n[paths]\nworkFolder=%s\n' \
    "$pass" "$port" "$THROWAWAY_TMP/mysqld.sock" "$THROWAWAY_TMP/bkp" >"$THROWAWAY_TMP/lumaro.ini"
  THROWAWAY_ROOT=$root
  trap throwaway_db_stop EXIT
  # The exit trap does not run when the shell dies of a signal it does not catch.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  LUMARO_DB_DIR=$THROWAWAY_TMP LUMARO_DB_PORT=$port LUMARO_CONFIG=$THROWAWAY_TMP/lumaro.ini \
    LUMARO_DB_EMPTY=${LUMARO_DB_EMPTY:-1} "$root/scripts/db" init
  export LUMARO_TEST_DB_SOCKET=$THROWAWAY_TMP/mysqld.sock LUMARO_TEST_DB_HOST=127.0.0.1 LUMARO_TEST_DB_PORT=$port
  export LUMARO_TEST_DB_USER=root LUMARO_TEST_DB_PASSWORD=$pass LUMARO_TEST_TMP=$THROWAWAY_TMP
}

throwaway_db_stop() {
  [ -n "${THROWAWAY_TMP:-}" ] || return 0
  LUMARO_DB_DIR=$THROWAWAY_TMP LUMARO_CONFIG=$THROWAWAY_TMP/lumaro.ini "$THROWAWAY_ROOT/scripts/db" stop >/dev/null 2>&1 || true
  rm -rf "$THROWAWAY_TMP"
  THROWAWAY_TMP=
}
