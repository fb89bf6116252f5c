#!/bin/sh
# The standard English battery: every task of control.rt.
exec examiner /control.rt "$@"
