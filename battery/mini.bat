#!/bin/sh
# The mini battery (mini.rt): three short tasks.
# Runs in its own folder, which holds rt.cnf and the battery files, from
# wherever it is typed.
cd "$(dirname "$0")" || exit 1
exec examiner /mini.rt "$@"
