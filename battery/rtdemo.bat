#!/bin/sh
# A short demonstration of every kind of task, with feedback after each (demo.rt).
exec examiner /FEED /demo.rt "$@"
