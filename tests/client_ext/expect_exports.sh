#!/bin/sh
# expect_exports.sh LIBRARY SYMBOL: fails unless SYMBOL is the only symbol LIBRARY defines for
# the dynamic linker.
exported=$(nm -D --defined-only "$1" | awk '{print $NF}')
if [ "$exported" != "$2" ]; then
  echo "exported: $exported"
  exit 1
fi
