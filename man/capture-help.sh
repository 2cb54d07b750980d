#!/bin/sh
# i2c-capture's help with every subcommand's help after it, for help2man: the man page then lists
# the options of each subcommand, whichever subcommands the tool has. I2C_CAPTURE is the tool.
set -eu
tool=${I2C_CAPTURE:?}
[ "${1:-}" = --help ] || exec "$tool" "$@"
"$tool" --help
for sub in $("$tool" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p'); do
  echo
  "$tool" "$sub" --help | sed -n 's/^Usage: //p'
  echo
  "$tool" "$sub" --help | sed '/^Usage: /d;/^Positionals:/d;/^Options:/d;/^Exit status/d;/^Run .i2c-capture SUB/d'
done
