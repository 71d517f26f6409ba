#!/bin/sh
# The native tier's plink: the real one, with the client home of the test's
# server beside this folder, as the bridge's wrapper gives it under Wine.
here=${0%/*}
HOME=${here%/bin}/home exec /usr/bin/plink "$@"
