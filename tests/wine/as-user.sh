#!/bin/sh
# Runs a command as an unprivileged user when called as root, otherwise as it
# is. Wine run by root ignores Windows' read-only attribute and folder
# permissions, because root may write anything on Unix; the tests need a
# Windows that refuses what a user's Windows refuses.
if [ "$(id -u)" -eq 0 ]; then
    user=$(id -u nobody) group=$(id -g nobody)
    exec setpriv --reuid="$user" --regid="$group" --clear-groups -- "$@"
fi
exec "$@"
