#!/bin/sh
# expect_dll.sh OBJDUMP DLL SYMBOL: fails unless SYMBOL is the only symbol the Windows DLL
# exports and every DLL it imports from is one of Windows' own.
dump=$("$1" -p "$2") || exit 1
exported=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
           sed -n 's/^\s*\[ *[0-9]*\] //p')
if [ "$exported" != "$3" ]; then
  echo "exported: $exported"
  exit 1
fi
imported=$(echo "$dump" | sed -n 's/^\s*DLL Name: //p')
foreign=$(echo "$imported" |
          grep -viE '^(kernel32|ws2_32|advapi32|bcrypt|msvcrt|api-ms-win-crt-[a-z0-9-]+)\.dll$')
if [ -n "$foreign" ]; then
  echo "imports from DLLs that are not Windows' own:" $foreign
  exit 1
fi
echo "imports:" $imported
