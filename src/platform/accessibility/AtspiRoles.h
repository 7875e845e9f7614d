#pragma once

#include <QString>

// The role names the code works with ("AXButton", "AXTextField", ...) for AT-SPI roles.
struct AXRoleName {
    QString role;
    QString subrole; // empty when the role has none
};

struct AtspiRoleFacts {
    int role = 0;           // AtspiRole
    bool multiLine = false; // ATSPI_STATE_MULTI_LINE
    bool editable = false;  // ATSPI_STATE_EDITABLE
    QString xmlRoles;       // the "xml-roles" object attribute of web content, may be empty
};

AXRoleName axRoleForAtspi(const AtspiRoleFacts& facts);

// Roles whose text must never be read: password entries.
bool isProtectedAtspiRole(int role);

// Roles whose text is the element's value (text inputs and static text).
bool isTextValueRole(const QString& axRole);
