/*
 * Keeps named shortcuts grabbed at a backend and runs their handlers when the keys go down or up.
 * Callers change one input at a time (a stored or transient combination, the disabled set,
 * handlers, a fallback), and each change ends in sync(), which compares what the name should hold
 * with what active_ says it holds and grabs or releases the difference. Backend events carry just
 * a combination, so dispatch() looks it up in active_ to find the names.
 */
#include "context/ShortcutRegistrar.h"

#include "core/Logging.h"
#include "settings/UserDefaults.h"

ShortcutRegistrar::ShortcutRegistrar(GlobalShortcutBackend* backend, QObject* parent)
    : QObject(parent)
    , backend_(backend)
{
    connect(backend_, &GlobalShortcutBackend::pressed, this, [this](const KeyCombo& c) { dispatch(c, true); });
    connect(backend_, &GlobalShortcutBackend::released, this, [this](const KeyCombo& c) { dispatch(c, false); });
}

ShortcutRegistrar::~ShortcutRegistrar()
{
    for (auto it = active_.cbegin(); it != active_.cend(); ++it)
        backend_->ungrab(it.value());
}

std::optional<KeyCombo> ShortcutRegistrar::shortcut(const QString& name) const
{
    // A transient combination hides the stored one, so setShortcut() on such a name changes the
    // settings but not the grab.
    if (const auto it = transient_.constFind(name); it != transient_.cend())
        return *it;
    const QVariant stored = UserDefaults::current().storedValue(settingsKey(name));
    if (!stored.isValid() || stored.toString().isEmpty())
        return std::nullopt;
    return KeyCombo::fromStorageString(stored.toString());
}

void ShortcutRegistrar::setShortcut(const QString& name, const std::optional<KeyCombo>& combo)
{
    if (combo && combo->isValid())
        UserDefaults::current().setValue(settingsKey(name), combo->toStorageString());
    else
        UserDefaults::current().remove(settingsKey(name));
    sync(name); // also reached through the settings observer; sync is idempotent
    emit shortcutChanged(name);
}

void ShortcutRegistrar::setTransientShortcut(const QString& name, const std::optional<KeyCombo>& combo)
{
    if (combo && combo->isValid())
        transient_.insert(name, *combo);
    else
        transient_.remove(name);
    sync(name);
}

void ShortcutRegistrar::enable(const QStringList& names)
{
    for (const auto& name : names) {
        disabled_.remove(name);
        sync(name);
    }
}

void ShortcutRegistrar::disable(const QStringList& names)
{
    for (const auto& name : names) {
        disabled_.insert(name);
        sync(name);
    }
}

void ShortcutRegistrar::onKeyDown(const QString& name, std::function<void()> handler)
{
    // Handlers accumulate, and the first one for either direction is what lets sync() grab the
    // name at all.
    down_[name].append(std::move(handler));
    sync(name);
}

void ShortcutRegistrar::onKeyUp(const QString& name, std::function<void()> handler)
{
    up_[name].append(std::move(handler));
    sync(name);
}

std::optional<KeyCombo> ShortcutRegistrar::activeShortcut(const QString& name) const
{
    // This is the combination really held, which may be the fallback and so differ from
    // shortcut().
    const auto it = active_.constFind(name);
    return it == active_.cend() ? std::nullopt : std::optional<KeyCombo>(*it);
}

void ShortcutRegistrar::setFallback(const QString& name, const KeyCombo& whenShortcut,
                                    const std::optional<KeyCombo>& fallback)
{
    if (fallback)
        fallbacks_.insert(name, {whenShortcut, *fallback});
    else
        fallbacks_.remove(name);
    // Try the name's own combination again, then the fallback.
    release(name);
    // With grab and failure both forgotten, sync() signals a successful grab even when the same
    // combination comes back.
    failures_.remove(name);
    sync(name);
}

void ShortcutRegistrar::release(const QString& name)
{
    const auto current = active_.constFind(name);
    if (current == active_.cend())
        return;
    const KeyCombo old = *current;
    // Removed before the search below, or the name would count as its own sharer and the key would
    // never be ungrabbed.
    active_.remove(name);
    bool shared = false;
    for (const auto& other : std::as_const(active_))
        shared = shared || other == old;
    if (!shared)
        backend_->ungrab(old);
}

void ShortcutRegistrar::sync(const QString& name)
{
    if (!observed_.contains(name)) {
        // A shortcut changed elsewhere (the settings pane) takes effect at once.
        observed_.insert(name);
        UserDefaults::current().observe(settingsKey(name), this, [this, name](const QVariant&) { sync(name); });
    }
    const auto before = activeShortcut(name);
    const QString failureBefore = failures_.value(name);
    const auto combo = shortcut(name);
    // The handler condition keeps a merely stored shortcut from taking keys away from other
    // programs.
    const bool wanted = combo && !disabled_.contains(name) && (down_.contains(name) || up_.contains(name));
    const auto fallback = fallbacks_.constFind(name);
    // The fallback is tied to one combination: with Alt+Space refused and its fallback held, later
    // syncs keep the fallback without retrying; once another combination is stored, this turns
    // false, the fallback is released and the new one is tried.
    const bool fallbackApplies = wanted && fallback != fallbacks_.cend() && fallback->first == *combo;
    // What is grabbed stays while it is still what the name asks for: its own combination,
    // or the fallback standing in for the same combination that failed.
    const bool keep = before && wanted
        && (*before == *combo || (fallbackApplies && *before == fallback->second && !failureBefore.isEmpty()));
    if (before && !keep)
        release(name);
    if (!wanted)
        failures_.remove(name);
    if (wanted && !active_.contains(name)) {
        if (backend_->grab(*combo)) {
            active_.insert(name, *combo);
            failures_.remove(name);
        } else {
            // Read before the fallback is tried, so the reason belongs to the name's own
            // combination.
            const QString reason = backend_->lastGrabError();
            failures_.insert(name, reason);
            qCWarning(lcContext).noquote()
                << "Could not register the shortcut" << name << combo->description() + ":" << reason;
            if (fallbackApplies && backend_->grab(fallback->second)) {
                active_.insert(name, fallback->second);
                qCInfo(lcContext).noquote() << "Using" << fallback->second.description() << "for" << name << "instead";
            }
            // Sent after the fallback attempt, so a listener can ask activeShortcut() for the
            // replacement.
            emit grabFailed(name, *combo, reason);
        }
    }
    // A retry that fails again for the same reason changes neither value and stays silent here.
    if (activeShortcut(name) != before || failures_.value(name) != failureBefore)
        emit activeShortcutChanged(name);
}

void ShortcutRegistrar::dispatch(const KeyCombo& combo, bool down)
{
    // Copy first: a handler may change the registrations.
    QStringList names;
    // Matching the held combination lets a fallback press run the name's handlers, and names
    // sharing a combination all run.
    for (auto it = active_.cbegin(); it != active_.cend(); ++it)
        if (it.value() == combo)
            names << it.key();
    for (const auto& name : names) {
        const auto handlers = down ? down_.value(name) : up_.value(name);
        for (const auto& handler : handlers)
            handler();
    }
}
