/*
 * Turns an authorization state into its log wording; a value outside the enum matches no case and
 * gives "unknown".
 */
#include "platform/notifications.h"

namespace vm {

QString Notifications::word(Authorization a) {
    switch (a) {
    case Authorization::notDetermined:
        return QStringLiteral("never asked");
    case Authorization::denied:
        return QStringLiteral("turned off");
    case Authorization::authorized:
        return QStringLiteral("allowed");
    }
    return QStringLiteral("unknown");
}

} // namespace vm
