#!/bin/sh
# Runs a command with a session bus and a stand-in system bus of its own, both ended after it:
# gnome-session will not start without a system bus.
#   with-buses.sh COMMAND [ARGS...]
exec dbus-run-session -- sh -c \
    'DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS exec dbus-run-session -- "$@"' sh "$@"
