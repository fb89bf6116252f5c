#!/bin/sh
# The mini battery (mini.rt): three short tasks.
exec examiner /mini.rt "$@"
