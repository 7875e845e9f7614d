#pragma once

#include "platform/autostart/LoginItemService.h"

// $XDG_CONFIG_HOME/autostart/sayloft.desktop; enabled while present and not hidden.
class XdgAutostartLoginItem final : public LoginItemService {
public:
    // An empty folder means the user's config folder, looked up on every call.
    explicit XdgAutostartLoginItem(QString configHome = {}, QString executable = {});

    Status status() const override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;

    QString entryPath() const;
    // The Exec line value that starts the program at path.
    static QString execValue(const QString& path);

private:
    QString configHome_;
    QString executable_;
};
