/*
 * Picks the tray icon from four zone flags, with write protection choosing within the secure pair
 * or the public pair.
 */
#include "shell/traystate.h"

namespace shell {

bool SecureZoneOpen(const ZoneFlags& flags) {
    return !flags.noLayout && flags.loggedIn && flags.secureZonePresent;
}

int TrayIconFor(const ZoneFlags& flags) {
    if (SecureZoneOpen(flags)) {
        return flags.writeProtected ? kIconSecureProtected : kIconSecure;
    }
    return flags.writeProtected ? kIconProtected : kIconPublic;
}

} // namespace shell
