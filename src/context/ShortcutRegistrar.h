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

    // The name's combination: a transient one when set, else the stored one.
    std::optional<KeyCombo> shortcut(const QString& name) const;
    // A combination for the name that is stored nowhere (shortcuts that live only while
    // a view is on screen); none removes it.
    void setTransientShortcut(const QString& name, const std::optional<KeyCombo>& combo);
    // Stored at once; nothing removes the name's shortcut.
    void setShortcut(const QString& name, const std::optional<KeyCombo>& combo);
    void enable(const QStringList& names);
    void disable(const QStringList& names);
    bool isEnabled(const QString& name) const { return !disabled_.contains(name); }
    // Whether a combination of the name is grabbed right now (its own or its fallback).
    bool isActive(const QString& name) const { return active_.contains(name); }
    // The combination in force for the name; none when none is grabbed.
    std::optional<KeyCombo> activeShortcut(const QString& name) const;
    // Why the name's own combination is not in force; empty when it is, or when it is
    // not wanted (no handler, disabled, unset).
    QString failureReason(const QString& name) const { return failures_.value(name); }
    // While the name's combination is `whenShortcut` and cannot be grabbed, `fallback` is
    // grabbed instead. Stored nowhere; none removes it.
    void setFallback(const QString& name, const KeyCombo& whenShortcut, const std::optional<KeyCombo>& fallback);

    void onKeyDown(const QString& name, std::function<void()> handler);
    void onKeyUp(const QString& name, std::function<void()> handler);

signals:
    void shortcutChanged(const QString& name);
    // The combination of a name could not be grabbed (another program holds it); reason
    // in words for the user. A fallback, when one was set and could be grabbed, is then
    // in force (activeShortcut).
    void grabFailed(const QString& name, const KeyCombo& combo, const QString& reason);
    // The combination in force for a name changed, or stopped or started failing.
    void activeShortcutChanged(const QString& name);

private:
    void sync(const QString& name);
    void dispatch(const KeyCombo& combo, bool down);

    GlobalShortcutBackend* backend_;
    QHash<QString, QList<std::function<void()>>> down_;
    QHash<QString, QList<std::function<void()>>> up_;
    QSet<QString> disabled_;
    void release(const QString& name);

    QHash<QString, KeyCombo> active_; // name -> grabbed combination
    QHash<QString, QString> failures_; // name -> why its own combination is not grabbed
    QHash<QString, std::pair<KeyCombo, KeyCombo>> fallbacks_; // name -> (when, instead)
    QSet<QString> observed_;
    QHash<QString, KeyCombo> transient_;
};
