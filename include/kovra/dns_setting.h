/* The DNS-setting notification as it travels on D-Bus: what a listener needs
 * to apply the DNS servers Kovra asks for. The library never writes the
 * system's network configuration itself; it sends this signal, and a
 * listener (kovra-dnsd, or one of the host's own) applies it.
 *
 * The signal goes on the system bus (the session bus when settings module
 * "DBus", key "Bus" is "session", as in tests), from the poster's own
 * connection, to no destination: every listener with a match on the
 * interface and member receives it. Any user may send it, so a listener
 * decides whom it trusts from the sender's credentials, which it asks the
 * bus for (org.freedesktop.DBus.GetConnectionUnixUser on the sender).
 *
 * Arguments, signature "sss", in this order:
 *   0  object     "Kovrapanel"
 *   1  serviceID  the network service whose DNS entity changes: letters,
 *                 digits, '-', '_' and '.', not starting with '.'
 *   2  dns        the service's new DNS entity as a JSON object text:
 *                 {"ServerAddresses": ["192.0.2.1", "2001:db8::53"], ...}
 *                 "ServerAddresses" is an array of IPv4 and IPv6 address
 *                 literals (possibly empty: no servers of the service's own);
 *                 the entity's other entries are carried along unchanged.
 * The DNS entity is a JSON text rather than a D-Bus dictionary because its
 * entries may be of any kind, and the library's dictionaries are JSON. */
#ifndef KOVRA_DNS_SETTING_H
#define KOVRA_DNS_SETTING_H

#define KOVRA_DNS_SETTING_PATH "/org/kovra/Notifications"
#define KOVRA_DNS_SETTING_INTERFACE "org.kovra.Notifications"
#define KOVRA_DNS_SETTING_MEMBER "DNSSetting"
#define KOVRA_DNS_SETTING_SIGNATURE "sss"

/* The name kovra-dnsd owns on the system bus, so that one listener runs at a
 * time; only root may own it. Senders need not know it. */
#define KOVRA_DNS_LISTENER_NAME "org.kovra.DNSListener"

/* The notification's name and object, as the library posts them. */
#define KOVRA_DNS_SETTING_NAME "DNSSetting"
#define KOVRA_DNS_SETTING_OBJECT "Kovrapanel"

/* Keys of the user information posted with it, and of the DNS entity. */
#define KOVRA_DNS_SETTING_SERVICE_ID_KEY "ServiceID"
#define KOVRA_DNS_SETTING_DNS_KEY "DNS"
#define KOVRA_DNS_SERVER_ADDRESSES_KEY "ServerAddresses"

/* Bounds a listener holds a signal to (kovra-dnsd refuses anything longer).
 * A service identifier also names the service's state file ("<id>.json"),
 * which must stay within a file name's 255 bytes. */
#define KOVRA_DNS_SETTING_MAX_SERVICE_ID 128
#define KOVRA_DNS_SETTING_MAX_DNS_TEXT 65536
#define KOVRA_DNS_SETTING_MAX_SERVERS 16

/* The settings that choose the bus. */
#define KOVRA_DBUS_SETTINGS_MODULE "DBus"
#define KOVRA_DBUS_SETTINGS_BUS_KEY "Bus"
#define KOVRA_DBUS_SESSION_BUS "session"

#endif
