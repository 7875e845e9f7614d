#pragma once

#include "platform/accessibility/AccessibleTypes.h"

#include <QList>

struct AtspiRoleFacts {
    int role = 0; // AtspiRole
    bool multiLine = false; // ATSPI_STATE_MULTI_LINE
    bool editable = false; // ATSPI_STATE_EDITABLE
    QString xmlRoles; // the "xml-roles" object attribute of web content, may be empty
};

RoleName roleNameForAtspi(const AtspiRoleFacts& facts);

// Roles whose text must never be read: password entries.
bool isProtectedAtspiRole(int role);

// The AT-SPI roles (AtspiRole) of a kind of control.
QList<int> atspiRolesOfKind(ControlKind kind);

// The AT-SPI states (AtspiStateType) the code asks about, with their names here.
QList<std::pair<int, AccessibleState>> atspiStatesAskedAbout();
