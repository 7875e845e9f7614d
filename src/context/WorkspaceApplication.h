#pragma once

#include <QString>
#include <optional>

// The front application as the context readers report it.
struct WorkspaceApplication {
    QString name;                  // the desktop entry's Name=; empty when it has none
    std::optional<QString> url;    // a browser's page address; none for other applications
    std::optional<QString> domain; // the host of url ("" when url has none)
    friend bool operator==(const WorkspaceApplication&, const WorkspaceApplication&) = default;
};
