#!/bin/sh
# The abbreviated English battery (art.rt).
exec examiner /art.rt "$@"
