#!/bin/sh
# expect_output.sh STATUS EXPECTED_FILE COMMAND...: runs COMMAND and fails unless it exits with
# STATUS and prints exactly EXPECTED_FILE on standard output.
status=$1
expected=$2
shift 2
actual=$("$@")
got=$?
if [ "$got" -ne "$status" ]; then
  echo "exit status $got, expected $status"
  exit 1
fi
if [ "$actual" != "$(cat "$expected")" ]; then
  echo "output differs from $expected:"
  echo "$actual"
  exit 1
fi
