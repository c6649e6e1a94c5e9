'''RealtimeKit as the program sees it, for python-dbusmock: the limits it publishes and
MakeThreadRealtime, which records the thread and priority asked for and grants it, or,
with the parameter {"refuse": true}, refuses as the real service does for a process
without a suitable RLIMIT_RTTIME.'''

import dbus

BUS_NAME = 'org.freedesktop.RealtimeKit1'
MAIN_OBJ = '/org/freedesktop/RealtimeKit1'
MAIN_IFACE = 'org.freedesktop.RealtimeKit1'
SYSTEM_BUS = True


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {
        'RTTimeUSecMax': dbus.Int64(parameters.get('RTTimeUSecMax', 200000)),
        'MaxRealtimePriority': dbus.Int32(parameters.get('MaxRealtimePriority', 20)),
        'MinNiceLevel': dbus.Int32(-15),
    })
    answer = ('raise dbus.exceptions.DBusException("Operation not permitted", '
              'name="org.freedesktop.DBus.Error.AccessDenied")'
              if parameters.get('refuse') else '')
    mock.AddMethod(MAIN_IFACE, 'MakeThreadRealtime', 'tu', '', answer)
