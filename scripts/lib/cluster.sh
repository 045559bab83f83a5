# A private three-node MariaDB Galera cluster on loopback, for development and tests.
# Sourced (bash; works under `set -euo pipefail`). Every function takes the cluster folder DIR:
#
#   cluster_start DIR BASEPORT   create or start the three nodes; returns when all three are
#                                Synced in a cluster of size 3, or fails after CLUSTER_TIMEOUT
#                                seconds (default 240) with the tail of the logs. BASEPORT may
#                                be left out for an existing folder (the one it was made with).
#                                On failure the nodes it started keep running for a look;
#                                cluster_stop ends them.
#   cluster_stop DIR             stop the running nodes cleanly (SIGTERM), node 3 first; a node
#                                still in a full state transfer is killed after
#                                CLUSTER_STOP_TIMEOUT seconds (default 30)
#   cluster_status DIR           one line per node: address, running or stopped, size, state
#   cluster_kill_node DIR N      SIGKILL node N and its helpers (failover tests); the others
#                                go on as a cluster of two after about 5 s (evs.suspect_timeout),
#                                and `cluster_start DIR` brings node N back
#   cluster_node_pid DIR N       print node N's server pid; fails when it does not run
#   cluster_client DIR N [ARGS]  `mariadb --no-defaults` as root on node N's socket
#   cluster_port DIR N           print node N's client port
#   cluster_hosts DIR            print host:port of the three nodes, comma separated
#
# Ports, from BASEPORT B (a block of twelve, B .. B+11), for node N = 1..3:
#   clients   127.0.0.1:B+N-1    (B, B+1, B+2)
#   Galera    127.0.0.1:B+2+N    (B+3 .. B+5)   group communication, wsrep_cluster_address
#   IST       127.0.0.1:B+5+N    (B+6 .. B+8)   incremental state transfer (ist.recv_addr)
#   SST       127.0.0.1:B+8+N    (B+9 .. B+11)  full state transfer (wsrep_sst_receive_address)
#
# DIR holds cluster.conf (base port, root and transfer passwords; mode 600) and node1..3, each
# with data/, tmp/, my.cnf (mode 600), mariadbd.log, mariadbd.sock and mariadbd.pid.
#
# The root password is CLUSTER_ROOT_PASSWORD when the folder is created (a random one
# otherwise) and is kept in cluster.conf; root may log in on the socket and from 127.0.0.1.
# It only ever reaches the client through MYSQL_PWD, never a command line.
# Full state transfers use mariabackup as the user 'sst'@'localhost', created on node 1
# before the others join (it replicates); its random password sits in the nodes' my.cnf
# (wsrep_sst_auth); the server and the transfer script pass it on through the environment,
# never a command line.
#
# A new folder: node 1 is installed and bootstraps the cluster (--wsrep-new-cluster), nodes 2
# and 3 start with empty data folders and receive everything from it by state transfer.
# An existing folder with no node running: the node whose grastate.dat says
# safe_to_bootstrap: 1 (the last one stopped cleanly; node 1 after cluster_stop) bootstraps;
# after a crash of all three, the node with the highest recovered position is marked safe
# and bootstraps. With some nodes running, the missing ones join them.

CLUSTER_NODES=(1 2 3)

_cluster_die() { echo "cluster: $*" >&2; return 1; }

_cluster_node_dir() { printf '%s/node%s' "$1" "$2"; }

_cluster_conf_get() { # DIR KEY
  [ -f "$1/cluster.conf" ] || return 1
  sed -n "s/^$2=//p" "$1/cluster.conf" | head -n 1
}

_cluster_baseport() {
  local p
  p=$(_cluster_conf_get "$1" baseport) || _cluster_die "$1 holds no cluster (no cluster.conf)" || return 1
  printf '%s' "$p"
}

cluster_port() { # DIR N
  local b
  b=$(_cluster_baseport "$1") || return 1
  printf '%s\n' $((b + $2 - 1))
}

cluster_hosts() { # DIR
  local b
  b=$(_cluster_baseport "$1") || return 1
  printf '127.0.0.1:%s,127.0.0.1:%s,127.0.0.1:%s\n' "$b" $((b + 1)) $((b + 2))
}

_cluster_check_node() {
  case "${2:-}" in 1 | 2 | 3) ;; *) _cluster_die "node must be 1, 2 or 3, not '${2:-}'" ;; esac
}

# The pid written at start (the server keeps it there until it stops cleanly), checked against
# the process table so that a stale file after a kill, or a reused pid, does not count.
cluster_node_pid() { # DIR N
  _cluster_check_node "$@" || return 1
  local nd pid
  nd=$(_cluster_node_dir "$1" "$2")
  [ -f "$nd/mariadbd.pid" ] || return 1
  pid=$(head -n 1 "$nd/mariadbd.pid" 2>/dev/null) || return 1
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qxF -- "--defaults-file=$nd/my.cnf" || return 1
  printf '%s\n' "$pid"
}

_cluster_running() { cluster_node_pid "$1" "$2" >/dev/null 2>&1; }

cluster_client() { # DIR N [mariadb arguments]
  _cluster_check_node "$@" || return 1
  local dir=$1 n=$2 pw
  shift 2
  pw=$(_cluster_conf_get "$dir" root_password) || _cluster_die "$dir holds no cluster" || return 1
  MYSQL_PWD=$pw mariadb --no-defaults -S "$(_cluster_node_dir "$dir" "$n")/mariadbd.sock" -uroot "$@"
}

# "size state" of a running node, e.g. "3 Synced"; fails when the node does not answer.
_cluster_wsrep_state() { # DIR N
  local out size state
  out=$(cluster_client "$1" "$2" -N -B --connect-timeout=2 -e \
    "SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_cluster_size', 'wsrep_local_state_comment')" \
    2>/dev/null) || return 1
  size=$(awk '$1 == "wsrep_cluster_size" { print $2 }' <<<"$out")
  state=$(awk '$1 == "wsrep_local_state_comment" { print $2 }' <<<"$out")
  printf '%s %s\n' "${size:-?}" "${state:-?}"
}

_cluster_write_cnf() { # DIR N
  local dir=$1 n=$2 b nd provider sst_pw
  b=$(_cluster_baseport "$dir") || return 1
  sst_pw=$(_cluster_conf_get "$dir" sst_password) || return 1
  nd=$(_cluster_node_dir "$dir" "$n")
  provider=$(_cluster_provider) || return 1
  mkdir -p "$nd/data" "$nd/tmp"
  (
    umask 077
    cat >"$nd/my.cnf" <<CNF
[mariadbd]
datadir=$nd/data
tmpdir=$nd/tmp
socket=$nd/mariadbd.sock
port=$((b + n - 1))
bind-address=127.0.0.1
pid-file=$nd/mariadbd.pid
log-error=$nd/mariadbd.log
lower_case_table_names=1
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
skip-name-resolve
local-infile=1
innodb_buffer_pool_size=128M
innodb_flush_log_at_trx_commit=2

binlog_format=ROW
default_storage_engine=InnoDB
innodb_autoinc_lock_mode=2
wsrep_on=ON
wsrep_provider=$provider
wsrep_cluster_name=lumaro
wsrep_cluster_address=gcomm://127.0.0.1:$((b + 3)),127.0.0.1:$((b + 4)),127.0.0.1:$((b + 5))
wsrep_node_name=node$n
wsrep_node_address=127.0.0.1:$((b + 2 + n))
wsrep_node_incoming_address=127.0.0.1:$((b + n - 1))
wsrep_provider_options="gmcast.listen_addr=tcp://127.0.0.1:$((b + 2 + n));ist.recv_addr=127.0.0.1:$((b + 5 + n));gcache.size=64M"
wsrep_sst_method=mariabackup
wsrep_sst_receive_address=127.0.0.1:$((b + 8 + n))
wsrep_sst_auth=sst:$sst_pw
CNF
  )
  chmod 600 "$nd/my.cnf"
}

_cluster_provider() {
  local p
  for p in /usr/lib/galera/libgalera_smm.so /usr/lib/galera-4/libgalera_smm.so \
    /usr/lib/x86_64-linux-gnu/galera/libgalera_smm.so /usr/lib/libgalera_smm.so; do
    [ -f "$p" ] && { printf '%s' "$p"; return 0; }
  done
  p=$(dpkg -L galera-4 2>/dev/null | grep '/libgalera_smm\.so$' | head -n 1) || true
  [ -n "$p" ] && [ -f "$p" ] && { printf '%s' "$p"; return 0; }
  _cluster_die "libgalera_smm.so not found: install galera-4 (scripts/setup)"
}

# mariadbd refuses to run as root unless told so.
_CLUSTER_USER=()
if [ "$(id -u)" -eq 0 ]; then _CLUSTER_USER=(--user=root); fi

# Starts the server detached from the terminal and the caller's process group. The pid file is
# written before the server runs (exec keeps the pid), since a joiner writes its own only after
# the state transfer.
_cluster_launch() { # DIR N [extra mariadbd arguments]
  local dir=$1 n=$2 nd
  shift 2
  nd=$(_cluster_node_dir "$dir" "$n")
  local -a args=(--defaults-file="$nd/my.cnf" "${_CLUSTER_USER[@]}" "$@")
  : >>"$nd/mariadbd.log"
  # shellcheck disable=SC2016 # expanded by the inner shell
  setsid -f bash -c 'echo $$ >"$1"; shift; exec mariadbd "$@"' _ "$nd/mariadbd.pid" "${args[@]}" \
    >>"$nd/mariadbd.log" 2>&1 </dev/null
  for _ in $(seq 1 50); do
    _cluster_running "$dir" "$n" && return 0
    sleep 0.1
  done
  _cluster_die "node $n did not start; see $nd/mariadbd.log" || true
  tail -n 20 "$nd/mariadbd.log" >&2 || true
  return 1
}

_cluster_tail_logs() {
  local n
  for n in "${CLUSTER_NODES[@]}"; do
    echo "--- node $n: $(_cluster_node_dir "$1" "$n")/mariadbd.log" >&2
    tail -n 15 "$(_cluster_node_dir "$1" "$n")/mariadbd.log" >&2 2>/dev/null || true
  done
}

# Waits until each of the given nodes answers, is Synced and sees a cluster of SIZE.
_cluster_wait() { # DIR SIZE DEADLINE(epoch seconds) N...
  local dir=$1 size=$2 deadline=$3 n st
  shift 3
  for n in "$@"; do
    while :; do
      if ! _cluster_running "$dir" "$n"; then
        _cluster_die "node $n stopped while starting; see $(_cluster_node_dir "$dir" "$n")/mariadbd.log" || true
        _cluster_tail_logs "$dir"
        return 1
      fi
      st=$(_cluster_wsrep_state "$dir" "$n") || st=""
      [ "$st" = "$size Synced" ] && break
      if [ "$(date +%s)" -ge "$deadline" ]; then
        _cluster_die "timed out: node $n is '${st:-not answering}', waiting for '$size Synced'" || true
        _cluster_tail_logs "$dir"
        return 1
      fi
      sleep 1
    done
  done
}

_cluster_grastate() { # DIR N KEY -> value in the node's grastate.dat
  sed -n "s/^$3:[[:space:]]*//p" "$(_cluster_node_dir "$1" "$2")/data/grastate.dat" 2>/dev/null | head -n 1
}

# The recovered seqno of a stopped node (-1 when it has none).
_cluster_recover_seqno() { # DIR N
  local nd log pos
  nd=$(_cluster_node_dir "$1" "$2")
  log=$nd/recover.log
  rm -f "$log"
  mariadbd --defaults-file="$nd/my.cnf" "${_CLUSTER_USER[@]}" --wsrep-recover --log-error="$log" >/dev/null 2>&1 </dev/null || true
  pos=$(sed -n 's/.*WSREP: Recovered position: *[0-9a-f-]*:\(-\{0,1\}[0-9]*\).*/\1/p' "$log" 2>/dev/null | tail -n 1)
  printf '%s\n' "${pos:--1}"
}

# The node that bootstraps an existing cluster of which no node runs.
_cluster_pick_bootstrap() { # DIR
  local dir=$1 n best=0 best_seq=-2 seq
  for n in "${CLUSTER_NODES[@]}"; do
    if [ "$(_cluster_grastate "$dir" "$n" safe_to_bootstrap)" = 1 ]; then
      printf '%s\n' "$n"
      return 0
    fi
  done
  # Nobody stopped last cleanly (all killed): take the most advanced node.
  for n in "${CLUSTER_NODES[@]}"; do
    [ -d "$(_cluster_node_dir "$dir" "$n")/data/mysql" ] || continue
    seq=$(_cluster_recover_seqno "$dir" "$n")
    if [ "$seq" -gt "$best_seq" ]; then best=$n best_seq=$seq; fi
  done
  [ "$best" -gt 0 ] || _cluster_die "no node of $dir holds a database" || return 1
  echo "cluster: no node was stopped last cleanly; node $best (position $best_seq) bootstraps" >&2
  sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 1/' "$(_cluster_node_dir "$dir" "$best")/data/grastate.dat"
  printf '%s\n' "$best"
}

_cluster_random() { head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n'; }

# Node 1 of a new folder: installs the system tables, bootstraps, and creates root's logins
# (password of cluster.conf, socket and 127.0.0.1) and the state-transfer user.
_cluster_create() { # DIR DEADLINE
  local dir=$1 deadline=$2 nd sock n
  nd=$(_cluster_node_dir "$dir" 1)
  sock=$nd/mariadbd.sock
  mariadb-install-db --defaults-file="$nd/my.cnf" --auth-root-authentication-method=normal \
    "${_CLUSTER_USER[@]}" --skip-test-db --wsrep-on=OFF >"$nd/install.log" 2>&1 ||
    { cat "$nd/install.log" >&2; _cluster_die "mariadb-install-db failed"; return 1; }
  _cluster_launch "$dir" 1 --wsrep-new-cluster || return 1
  until mariadb-admin --no-defaults -S "$sock" -uroot --connect-timeout=2 ping >/dev/null 2>&1; do
    if ! _cluster_running "$dir" 1 || [ "$(date +%s)" -ge "$deadline" ]; then
      _cluster_die "node 1 did not come up" || true
      _cluster_tail_logs "$dir"
      return 1
    fi
    sleep 0.2
  done
  local pw sst_pw host
  pw=$(_cluster_conf_get "$dir" root_password)
  sst_pw=$(_cluster_conf_get "$dir" sst_password)
  pw=${pw//\\/\\\\}
  pw=${pw//\'/\'\'}
  host=$(hostname 2>/dev/null || echo localhost)
  # Through stdin: no password on a command line.
  env -u MYSQL_PWD mariadb --no-defaults -S "$sock" -uroot <<SQL || { _cluster_die "could not create the logins on node 1"; return 1; }
DROP USER IF EXISTS ''@'localhost', ''@'$host', 'root'@'::1', 'root'@'$host';
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1';
ALTER USER 'root'@'localhost' IDENTIFIED BY '$pw';
ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
CREATE USER IF NOT EXISTS 'sst'@'localhost' IDENTIFIED BY '$sst_pw';
GRANT RELOAD, PROCESS, LOCK TABLES, BINLOG MONITOR, REPLICA MONITOR ON *.* TO 'sst'@'localhost';
FLUSH PRIVILEGES;
SQL
  : >"$dir/.created"
  _cluster_wait "$dir" 1 "$deadline" 1
}

cluster_start() { # DIR BASEPORT
  [ $# -ge 1 ] || _cluster_die "usage: cluster_start DIR BASEPORT" || return 1
  local dir=$1 base=${2:-} deadline n boot any=0
  command -v mariadbd >/dev/null || _cluster_die "mariadbd not found: install mariadb-server (scripts/setup)" || return 1
  command -v mariabackup >/dev/null || _cluster_die "mariabackup not found: install mariadb-backup (scripts/setup)" || return 1
  _cluster_provider >/dev/null || return 1
  mkdir -p "$dir"
  chmod 700 "$dir"
  dir=$(cd "$dir" && pwd)
  [ -n "$base" ] || base=$(_cluster_conf_get "$dir" baseport) ||
    _cluster_die "usage: cluster_start DIR BASEPORT" || return 1
  [[ $base =~ ^[0-9]+$ ]] && [ "$base" -ge 1024 ] && [ "$base" -le 65524 ] ||
    _cluster_die "BASEPORT must be a number from 1024 to 65524, not '$base'" || return 1
  deadline=$(($(date +%s) + ${CLUSTER_TIMEOUT:-240}))

  local fresh=0
  if [ ! -f "$dir/cluster.conf" ]; then
    [ ! -e "$dir/node1/data/mysql" ] || _cluster_die "$dir has node data but no cluster.conf" || return 1
    fresh=1
    (
      umask 077
      printf 'baseport=%s\nroot_password=%s\nsst_password=%s\n' \
        "$base" "${CLUSTER_ROOT_PASSWORD:-$(_cluster_random)}" "$(_cluster_random)" >"$dir/cluster.conf"
    )
  elif [ "$(_cluster_conf_get "$dir" baseport)" != "$base" ]; then
    for n in "${CLUSTER_NODES[@]}"; do
      ! _cluster_running "$dir" "$n" ||
        _cluster_die "$dir runs on base port $(_cluster_conf_get "$dir" baseport); stop it before moving it to $base" ||
        return 1
    done
    local tmp
    tmp=$(sed "s/^baseport=.*/baseport=$base/" "$dir/cluster.conf")
    (umask 077; printf '%s\n' "$tmp" >"$dir/cluster.conf")
  fi
  chmod 600 "$dir/cluster.conf"
  for n in "${CLUSTER_NODES[@]}"; do
    if _cluster_running "$dir" "$n"; then any=1; else _cluster_write_cnf "$dir" "$n" || return 1; fi
  done

  if [ "$fresh" = 1 ]; then
    _cluster_create "$dir" "$deadline" || return 1
  elif [ "$any" = 0 ]; then
    [ -f "$dir/.created" ] ||
      _cluster_die "$dir was never completed (node 1 has no logins); remove it and start again" || return 1
    boot=$(_cluster_pick_bootstrap "$dir") || return 1
    _cluster_launch "$dir" "$boot" --wsrep-new-cluster || return 1
    _cluster_wait "$dir" 1 "$deadline" "$boot" || return 1
  fi
  # The others join; a busy donor makes a second joiner wait its turn.
  for n in "${CLUSTER_NODES[@]}"; do
    _cluster_running "$dir" "$n" || _cluster_launch "$dir" "$n" || return 1
  done
  _cluster_wait "$dir" 3 "$deadline" "${CLUSTER_NODES[@]}"
}

# A zombie (killed, not yet reaped) no longer counts.
_cluster_alive() { # PID
  local st
  st=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ $st != Z* ]]
}

# Each server leads its own process group (setsid), with the state-transfer helpers it runs
# (socat, mariabackup, mbstream) in it too; a hard kill takes them all.
_cluster_kill_group() { # PID
  local pgid
  pgid=$(ps -o pgid= -p "$1" 2>/dev/null | tr -d ' ') || true
  if [ "$pgid" = "$1" ]; then kill -KILL -- "-$1" 2>/dev/null || true; else kill -KILL "$1" 2>/dev/null || true; fi
  for _ in $(seq 1 100); do
    _cluster_alive "$1" || return 0
    sleep 0.05
  done
  _cluster_die "pid $1 survived SIGKILL"
}

# SIGTERM is a clean shutdown. A node still receiving a full state transfer does not stop
# until the transfer ends; after CLUSTER_STOP_TIMEOUT seconds (default 30) it is killed.
_cluster_stop_node() { # DIR N
  local pid
  pid=$(cluster_node_pid "$1" "$2") || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 $((${CLUSTER_STOP_TIMEOUT:-30} * 10))); do
    _cluster_alive "$pid" || return 0
    sleep 0.1
  done
  echo "cluster: node $2 (pid $pid) did not stop within ${CLUSTER_STOP_TIMEOUT:-30} s; killing it" >&2
  _cluster_kill_group "$pid"
}

# Node 3 first, so that node 1, stopped last, is the one safe to bootstrap.
cluster_stop() { # DIR
  [ $# -ge 1 ] || _cluster_die "usage: cluster_stop DIR" || return 1
  local n
  for n in 3 2 1; do _cluster_stop_node "$1" "$n" || return 1; done
}

cluster_status() { # DIR
  [ $# -ge 1 ] || _cluster_die "usage: cluster_status DIR" || return 1
  local n port st
  for n in "${CLUSTER_NODES[@]}"; do
    port=$(cluster_port "$1" "$n") || return 1
    if _cluster_running "$1" "$n"; then
      st=$(_cluster_wsrep_state "$1" "$n") || st="? not-answering"
      printf 'node %s  127.0.0.1:%s  running  pid %s  cluster size %s  state %s\n' \
        "$n" "$port" "$(cluster_node_pid "$1" "$n")" "${st%% *}" "${st#* }"
    else
      printf 'node %s  127.0.0.1:%s  stopped\n' "$n" "$port"
    fi
  done
}

cluster_kill_node() { # DIR N
  _cluster_check_node "$@" || return 1
  local pid
  pid=$(cluster_node_pid "$1" "$2") || _cluster_die "node $2 does not run" || return 1
  _cluster_kill_group "$pid"
}
