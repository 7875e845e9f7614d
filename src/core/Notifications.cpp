/*
 * Creates the hub on first use and never destroys it.
 */
#include "core/Notifications.h"

Notifications& Notifications::hub()
{
    static Notifications* instance = new Notifications();
    return *instance;
}
