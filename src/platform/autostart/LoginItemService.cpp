#include "platform/autostart/LoginItemService.h"
#include "platform/autostart/XdgAutostartLoginItem.h"

namespace {

LoginItemService* installed = nullptr;

} // namespace

LoginItemService& LoginItemService::current()
{
    static XdgAutostartLoginItem standard;
    return installed ? *installed : standard;
}

void LoginItemService::install(LoginItemService* service)
{
    installed = service;
}
