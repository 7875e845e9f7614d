/*
 * Supplies the XDG autostart entry as default service, built on first use.
 */
#include "platform/autostart/LoginItemService.h"
#include "platform/autostart/XdgAutostartLoginItem.h"

LoginItemService& LoginItemService::standard()
{
    static XdgAutostartLoginItem standard;
    return standard;
}
