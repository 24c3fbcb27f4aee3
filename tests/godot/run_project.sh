#!/bin/sh
# run_project.sh EXPECTED PROJECT ADDON WORK ENGINE [ARGS...]
#
# Copies the Godot project PROJECT to WORK with the addon folder ADDON in WORK/addons/, runs
# ENGINE --path WORK ARGS..., and checks the run against EXPECTED: the engine must exit with 0,
# every "require" pattern must match a line of the output, and every line that reports a
# problem (ERROR, SCRIPT ERROR, FAIL, WARNING) must match a "require" or an "allow" pattern.
# Patterns are extended regular expressions, one per line after the keyword.
set -u
expected=$1 project=$2 addon=$3 work=$4 engine=$5
shift 5

rm -rf "$work"
mkdir -p "$work/addons" "$work.home"
cp -R "$project/." "$work/"
cp -R "$addon" "$work/addons/"
# The engine keeps its settings and caches under these; a test leaves the user's alone.
export XDG_CONFIG_HOME="$work.home/config" XDG_DATA_HOME="$work.home/data"
export XDG_CACHE_HOME="$work.home/cache"

log="$work.log"
"$engine" --path "$work" "$@" >"$log" 2>&1
status=$?

awk -v status="$status" '
  FNR == NR {
    if ($1 == "require" || $1 == "allow") {
      kind = $1
      sub(/^[a-z]+ /, "")
      patterns[++count] = $0
      required[count] = (kind == "require")
    }
    next
  }
  {
    problem = $0 ~ /^(ERROR|SCRIPT ERROR|FAIL|WARNING)/
    known = 0
    for (i = 1; i <= count; i++) {
      if ($0 ~ patterns[i]) {
        seen[i] = 1
        known = 1
      }
    }
    if (problem && !known) {
      print "unexpected: " $0
      bad = 1
    }
  }
  END {
    for (i = 1; i <= count; i++) {
      if (required[i] && !seen[i]) {
        print "missing: " patterns[i]
        bad = 1
      }
    }
    if (status != 0) {
      print "exit status " status
      bad = 1
    }
    exit bad
  }
' "$expected" "$log"
result=$?
if [ $result -ne 0 ]; then
  echo "--- output of $engine ($log)"
  cat "$log"
fi
exit $result
