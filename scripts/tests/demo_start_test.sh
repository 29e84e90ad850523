#!/usr/bin/env bash
# The run script on a stand-in bin folder (the real zorsim, a ZORMon that only notes its start):
# a bad profile ends the script with zorsim's message and status, and ZORMon never starts; a good
# profile starts ZORMon once the board is served.
set -uo pipefail
zorsim=${1:?usage: demo_start_test.sh ZORSIM}
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m700 "$scratch/bin" "$scratch/sim" "$scratch/home"
ln -s "$zorsim" "$scratch/bin/zorsim"
cat > "$scratch/bin/ZORMon" <<EOF
#!/usr/bin/env bash
ls "\$ZOR_SIM_DIR" > "$scratch/started"
EOF
chmod +x "$scratch/bin/ZORMon"
export HOME=$scratch/home ZOR_SIM_DIR=$scratch/sim
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$here/demo.sh" "$scratch/bin" --profile bogus 2>"$scratch/err"
status=$?
[ $status -ne 0 ] || fail "a bad profile ended with status 0"
grep -q "unknown profile bogus" "$scratch/err" || fail "zorsim's message is missing: $(cat "$scratch/err")"
[ ! -e "$scratch/started" ] || fail "ZORMon started without a board"

bash "$here/demo.sh" "$scratch/bin" --profile mipi --name demo || fail "a good profile failed"
grep -q "demo.sock" "$scratch/started" || fail "ZORMon did not find the served board"
echo "ok"
