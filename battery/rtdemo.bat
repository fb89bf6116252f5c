#!/bin/sh
# A short demonstration of every kind of task, with feedback after each (demo.rt).
# Runs in its own folder, which holds rt.cnf and the battery files, from
# wherever it is typed.
cd "$(dirname "$0")" || exit 1
exec examiner /FEED /demo.rt "$@"
