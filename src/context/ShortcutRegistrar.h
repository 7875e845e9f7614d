#pragma once

#include "platform/x11/GlobalShortcuts.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

// Named global shortcuts: each name's key combination is a stored setting
// ("<name>Shortcut"); a name triggers its handlers once a handler is registered, its
// combination is set and it is not disabled. Main thread only.
class ShortcutRegistrar : public QObject {
    Q_OBJECT
public:
    // The backend is not owned; it must outlive the registrar.
    explicit ShortcutRegistrar(GlobalShortcutBackend* backend, QObject* parent = nullptr);
    ~ShortcutRegistrar() override;

    static QString settingsKey(const QString& name) { return name + QStringLiteral("Shortcut"); }

    std::optional<KeyCombo> shortcut(const QString& name) const;
    // Stored at once; nothing removes the name's shortcut.
    void setShortcut(const QString& name, const std::optional<KeyCombo>& combo);
    void enable(const QStringList& names);
    void disable(const QStringList& names);
    bool isEnabled(const QString& name) const { return !disabled_.contains(name); }
    // Whether the name's combination is held by the desktop right now.
    bool isActive(const QString& name) const { return active_.contains(name); }

    void onKeyDown(const QString& name, std::function<void()> handler);
    void onKeyUp(const QString& name, std::function<void()> handler);

signals:
    void shortcutChanged(const QString& name);
    // The combination of a name could not be grabbed (another program holds it).
    void grabFailed(const QString& name, const KeyCombo& combo);

private:
    void sync(const QString& name);
    void dispatch(const KeyCombo& combo, bool down);

    GlobalShortcutBackend* backend_;
    QHash<QString, QList<std::function<void()>>> down_;
    QHash<QString, QList<std::function<void()>>> up_;
    QSet<QString> disabled_;
    QHash<QString, KeyCombo> active_; // name -> grabbed combination
    QSet<QString> observed_;
};
