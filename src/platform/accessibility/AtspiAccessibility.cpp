#include "platform/accessibility/AtspiAccessibility.h"

#include "platform/accessibility/AXAccess.h"
#include "platform/accessibility/AtspiRoles.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QRecursiveMutex>
#include <atomic>
#include <unordered_set>

#include <atspi/atspi.h>

namespace {

QRecursiveMutex atspiMutex; // libatspi is not thread-safe: one request at a time
std::atomic<int> defaultTimeoutMs{1500};
int appliedTimeoutMs = -1;
bool atspiReady = false;

bool ensureAtspi()
{
    if (!atspiReady) {
        const int rc = atspi_init();
        atspiReady = (rc == 0 || rc == 1); // 1: already initialised
    }
    return atspiReady;
}

void applyTimeout(int ms)
{
    if (ms != appliedTimeoutMs) {
        atspi_set_timeout(ms, 15000);
        appliedTimeoutMs = ms;
    }
}

AXError takeError(GError*& error)
{
    if (!error)
        return AXError::success;
    const AXError code = axErrorForDBusMessage(QString::fromUtf8(error->message));
    g_clear_error(&error);
    return code;
}

QString takeString(gchar* s)
{
    if (!s)
        return QString();
    QString out = QString::fromUtf8(s);
    g_free(s);
    return out;
}

class AtspiNode;
AXUIElement wrap(AtspiAccessible* accessible, int timeoutMs); // takes the reference

bool hasState(AtspiAccessible* a, AtspiStateType state)
{
    AtspiStateSet* set = atspi_accessible_get_state_set(a);
    if (!set)
        return false;
    const bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

bool hasInterface(AtspiAccessible* a, const char* name)
{
    GArray* ifaces = atspi_accessible_get_interfaces(a);
    if (!ifaces)
        return false;
    bool found = false;
    for (guint i = 0; i < ifaces->len && !found; ++i)
        found = g_strcmp0(g_array_index(ifaces, gchar*, i), name) == 0;
    for (guint i = 0; i < ifaces->len; ++i)
        g_free(g_array_index(ifaces, gchar*, i));
    g_array_free(ifaces, TRUE);
    return found;
}

struct Facts {
    AtspiRole role = ATSPI_ROLE_INVALID;
    AXRoleName name;
    bool ok = false;
    AXError error = AXError::success;
};

class AtspiNode final : public AXNode {
public:
    AtspiNode(AtspiAccessible* a, int timeoutMs) : a_(a), timeoutMs_(timeoutMs) {}
    ~AtspiNode() override
    {
        QMutexLocker lock(&atspiMutex);
        g_object_unref(a_);
    }

    AXError copyAttributeValue(const QString& name, AXValue* out) override
    {
        QMutexLocker lock(&atspiMutex);
        applyTimeout(timeoutMs());
        return read(name, out);
    }

    AXError copyMultipleAttributeValues(const QStringList& names, AXValueList* out) override
    {
        QMutexLocker lock(&atspiMutex);
        applyTimeout(timeoutMs());
        out->clear();
        for (const auto& name : names) {
            AXValue value;
            const AXError e = read(name, &value);
            if (e == AXError::invalidUIElement || e == AXError::cannotComplete)
                return e;
            if (e.isSuccess() && value.isNone())
                out->push_back(AXError(AXError::noValue));
            else
                out->push_back(e.isSuccess() ? std::move(value) : AXValue(e));
        }
        return AXError::success;
    }

    AXError copyParameterizedAttributeValue(const QString& name, const AXValue& parameter, AXValue* out) override
    {
        QMutexLocker lock(&atspiMutex);
        applyTimeout(timeoutMs());
        if (name == AXName::stringForRange) {
            const auto* range = parameter.get<CFRange>();
            if (!range)
                return AXError::illegalArgument;
            if (isProtected() || !hasInterface(a_, "Text"))
                return AXError::parameterizedAttributeUnsupported;
            GError* err = nullptr;
            AtspiText* text = atspi_accessible_get_text_iface(a_);
            QString s = takeString(atspi_text_get_text(text, gint(range->location),
                                                       gint(range->location + range->length), &err));
            g_object_unref(text);
            if (const AXError e = takeError(err); !e.isSuccess())
                return e;
            *out = s;
            return AXError::success;
        }
        if (name == AXName::elementsForSearchPredicate) {
            const auto* predicate = parameter.get<QVariantMap>();
            if (!predicate)
                return AXError::illegalArgument;
            return searchPredicate(*predicate, out);
        }
        return AXError::parameterizedAttributeUnsupported;
    }

    AXError copyAttributeNames(AXValueList* out) override
    {
        QMutexLocker lock(&atspiMutex);
        out->clear();
        QStringList names{AXName::role, AXName::subrole, AXName::roleDescription, AXName::title, AXName::description,
                          AXName::enabled, AXName::focused, AXName::identifier, AXName::children,
                          AXName::visibleChildren, AXName::parent};
        if (hasInterface(a_, "Component"))
            names << AXName::position << AXName::size << AXName::frame;
        if (hasInterface(a_, "Text") && !isProtected())
            names << AXName::value << AXName::selectedText << AXName::selectedTextRange << AXName::numberOfCharacters;
        if (hasInterface(a_, "Document"))
            names << AXName::url;
        if (facts().role == ATSPI_ROLE_APPLICATION)
            names << AXName::windows << AXName::focusedWindow << AXName::focusedUIElement;
        for (const auto& n : names)
            out->push_back(n);
        return AXError::success;
    }

    AXError copyParameterizedAttributeNames(AXValueList* out) override
    {
        QMutexLocker lock(&atspiMutex);
        out->clear();
        if (hasInterface(a_, "Text") && !isProtected())
            out->push_back(AXName::stringForRange);
        out->push_back(AXName::elementsForSearchPredicate);
        return AXError::success;
    }

    AXError copyActionNames(AXValueList* out) override
    {
        QMutexLocker lock(&atspiMutex);
        applyTimeout(timeoutMs());
        out->clear();
        if (!hasInterface(a_, "Action"))
            return AXError::success;
        AtspiAction* action = atspi_accessible_get_action_iface(a_);
        GError* err = nullptr;
        const int n = atspi_action_get_n_actions(action, &err);
        for (int i = 0; i < n && !err; ++i)
            out->push_back(axActionName(takeString(atspi_action_get_action_name(action, i, &err))));
        g_object_unref(action);
        return takeError(err);
    }

    AXError setAttributeValue(const QString& name, const AXValue& value) override
    {
        QMutexLocker lock(&atspiMutex);
        applyTimeout(timeoutMs());
        GError* err = nullptr;
        if (name == AXName::manualAccessibility)
            return AXError::success; // AT-SPI exposes the full tree once the bus is enabled
        if (name == AXName::focused && value.get<bool>() && *value.get<bool>()) {
            if (!hasInterface(a_, "Component"))
                return AXError::attributeUnsupported;
            AtspiComponent* c = atspi_accessible_get_component_iface(a_);
            atspi_component_grab_focus(c, &err);
            g_object_unref(c);
            return takeError(err);
        }
        if (name == AXName::value && value.get<QString>()) {
            if (!hasInterface(a_, "EditableText"))
                return AXError::attributeUnsupported;
            AtspiEditableText* t = atspi_accessible_get_editable_text_iface(a_);
            atspi_editable_text_set_text_contents(t, value.get<QString>()->toUtf8().constData(), &err);
            g_object_unref(t);
            return takeError(err);
        }
        if (name == AXName::selectedTextRange && value.get<CFRange>()) {
            if (!hasInterface(a_, "Text"))
                return AXError::attributeUnsupported;
            const CFRange r = *value.get<CFRange>();
            AtspiText* t = atspi_accessible_get_text_iface(a_);
            if (atspi_text_get_n_selections(t, nullptr) > 0)
                atspi_text_set_selection(t, 0, gint(r.location), gint(r.location + r.length), &err);
            else
                atspi_text_add_selection(t, gint(r.location), gint(r.location + r.length), &err);
            g_object_unref(t);
            return takeError(err);
        }
        return AXError::attributeUnsupported;
    }

    AXError performAction(const QString& actionName) override
    {
        QMutexLocker lock(&atspiMutex);
        applyTimeout(timeoutMs());
        if (!hasInterface(a_, "Action"))
            return AXError::actionUnsupported;
        AtspiAction* action = atspi_accessible_get_action_iface(a_);
        GError* err = nullptr;
        const int n = atspi_action_get_n_actions(action, &err);
        AXError result = AXError::actionUnsupported;
        for (int i = 0; i < n && !err; ++i) {
            if (axActionName(takeString(atspi_action_get_action_name(action, i, &err))) == actionName) {
                atspi_action_do_action(action, i, &err);
                result = AXError::success;
                break;
            }
        }
        g_object_unref(action);
        const AXError e = takeError(err);
        return e.isSuccess() ? result : e;
    }

    AXError copyElementAtPosition(float x, float y, AXUIElement* out) override
    {
        QMutexLocker lock(&atspiMutex);
        applyTimeout(timeoutMs());
        GError* err = nullptr;
        AtspiAccessible* current = nullptr;
        if (facts().role == ATSPI_ROLE_APPLICATION) {
            // The topmost showing window of the application that holds the point.
            const int n = atspi_accessible_get_child_count(a_, &err);
            for (int i = 0; i < n && !err && !current; ++i) {
                AtspiAccessible* w = atspi_accessible_get_child_at_index(a_, i, &err);
                if (!w)
                    continue;
                if (hasState(w, ATSPI_STATE_SHOWING) && hasInterface(w, "Component")) {
                    AtspiComponent* c = atspi_accessible_get_component_iface(w);
                    if (atspi_component_contains(c, gint(x), gint(y), ATSPI_COORD_TYPE_SCREEN, nullptr))
                        current = w;
                    g_object_unref(c);
                }
                if (current != w)
                    g_object_unref(w);
            }
        } else {
            current = AtspiAccessible_ref(a_);
        }
        if (const AXError e = takeError(err); !e.isSuccess()) {
            if (current)
                g_object_unref(current);
            return e;
        }
        if (!current)
            return AXError::noValue;
        // Descend to the deepest element at the point; the depth is bounded.
        for (int depth = 0; depth < 256 && hasInterface(current, "Component"); ++depth) {
            AtspiComponent* c = atspi_accessible_get_component_iface(current);
            AtspiAccessible* child = atspi_component_get_accessible_at_point(c, gint(x), gint(y), ATSPI_COORD_TYPE_SCREEN, &err);
            g_object_unref(c);
            g_clear_error(&err);
            if (!child || child == current) {
                if (child)
                    g_object_unref(child);
                break;
            }
            g_object_unref(current);
            current = child;
        }
        *out = wrap(current, timeoutMs_);
        return AXError::success;
    }

    AXError getPid(qint64* out) override
    {
        QMutexLocker lock(&atspiMutex);
        applyTimeout(timeoutMs());
        GError* err = nullptr;
        const guint pid = atspi_accessible_get_process_id(a_, &err);
        if (const AXError e = takeError(err); !e.isSuccess())
            return e;
        *out = qint64(pid);
        return AXError::success;
    }

    AXError setMessagingTimeout(float seconds) override
    {
        if (seconds < 0)
            return AXError::illegalArgument;
        timeoutMs_ = seconds == 0 ? 0 : std::max(1, int(seconds * 1000));
        return AXError::success;
    }

    bool isSameElement(const AXNode& other) const override
    {
        const auto* o = dynamic_cast<const AtspiNode*>(&other);
        if (!o)
            return false;
        if (o->a_ == a_)
            return true;
        return busName() == o->busName() && path() == o->path();
    }
    size_t hashValue() const override { return qHash(busName()) ^ qHash(path()); }
    QString debugText() const override { return busName() + path(); }

    AtspiAccessible* accessible() const { return a_; }

private:
    int timeoutMs() const { return timeoutMs_ > 0 ? timeoutMs_ : defaultTimeoutMs.load(); }
    QString busName() const
    {
        const auto* obj = reinterpret_cast<const AtspiObject*>(a_);
        return obj->app && obj->app->bus_name ? QString::fromUtf8(obj->app->bus_name) : QString();
    }
    QString path() const
    {
        const auto* obj = reinterpret_cast<const AtspiObject*>(a_);
        return obj->path ? QString::fromUtf8(obj->path) : QString();
    }

    static QString axActionName(const QString& atspiName)
    {
        const QString n = atspiName.toLower();
        if (n == QLatin1String("press") || n == QLatin1String("click") || n == QLatin1String("activate")
            || n == QLatin1String("jump"))
            return AXName::press;
        if (n == QLatin1String("showmenu"))
            return AXName::showMenu;
        return atspiName;
    }

    const Facts& facts()
    {
        if (!facts_.ok && facts_.error.isSuccess()) {
            GError* err = nullptr;
            facts_.role = atspi_accessible_get_role(a_, &err);
            if (const AXError e = takeError(err); !e.isSuccess()) {
                facts_.error = e;
                return facts_;
            }
            AtspiRoleFacts rf;
            rf.role = int(facts_.role);
            if (facts_.role == ATSPI_ROLE_TEXT || facts_.role == ATSPI_ROLE_COMBO_BOX) {
                AtspiStateSet* set = atspi_accessible_get_state_set(a_);
                if (set) {
                    rf.multiLine = atspi_state_set_contains(set, ATSPI_STATE_MULTI_LINE);
                    rf.editable = atspi_state_set_contains(set, ATSPI_STATE_EDITABLE);
                    g_object_unref(set);
                }
            }
            if (facts_.role == ATSPI_ROLE_LANDMARK || facts_.role == ATSPI_ROLE_SECTION)
                rf.xmlRoles = objectAttribute("xml-roles");
            facts_.name = axRoleForAtspi(rf);
            // A top-level element of an application is a window, whatever its role says.
            if (facts_.role == ATSPI_ROLE_PANEL || facts_.role == ATSPI_ROLE_FILLER) {
                if (AtspiAccessible* parent = atspi_accessible_get_parent(a_, nullptr)) {
                    if (atspi_accessible_get_role(parent, nullptr) == ATSPI_ROLE_APPLICATION)
                        facts_.name = {QStringLiteral("AXWindow"), QStringLiteral("AXStandardWindow")};
                    g_object_unref(parent);
                }
            }
            facts_.ok = true;
        }
        return facts_;
    }

    bool isProtected() { return isProtectedAtspiRole(int(facts().role)); }

    QString objectAttribute(const char* key)
    {
        GHashTable* attrs = atspi_accessible_get_attributes(a_, nullptr);
        if (!attrs)
            return QString();
        const auto* v = static_cast<const gchar*>(g_hash_table_lookup(attrs, key));
        QString out = v ? QString::fromUtf8(v) : QString();
        g_hash_table_unref(attrs);
        return out;
    }

    AXError extents(CGRect* rect)
    {
        if (!hasInterface(a_, "Component"))
            return AXError::attributeUnsupported;
        AtspiComponent* c = atspi_accessible_get_component_iface(a_);
        GError* err = nullptr;
        AtspiRect* r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, &err);
        g_object_unref(c);
        if (const AXError e = takeError(err); !e.isSuccess()) {
            if (r)
                g_free(r);
            return e;
        }
        if (!r)
            return AXError::noValue;
        *rect = CGRect(r->x, r->y, r->width, r->height);
        g_free(r);
        return AXError::success;
    }

    AXError childList(bool showingOnly, bool windowsOnly, AXValueList* out)
    {
        GError* err = nullptr;
        const int n = atspi_accessible_get_child_count(a_, &err);
        if (const AXError e = takeError(err); !e.isSuccess())
            return e;
        out->clear();
        for (int i = 0; i < std::min(n, 100000); ++i) {
            AtspiAccessible* c = atspi_accessible_get_child_at_index(a_, i, &err);
            if (err) {
                g_clear_error(&err);
                continue;
            }
            if (!c)
                continue;
            if ((showingOnly && !hasState(c, ATSPI_STATE_SHOWING))
                || (windowsOnly && axRoleForAtspi({int(atspi_accessible_get_role(c, nullptr)), false, false, QString()}).role != QLatin1String("AXWindow"))) {
                g_object_unref(c);
                continue;
            }
            out->push_back(wrap(c, timeoutMs_));
        }
        return AXError::success;
    }

    // The focused descendant: a bounded walk over showing elements.
    AtspiAccessible* findFocused(AtspiAccessible* root)
    {
        std::vector<AtspiAccessible*> stack{AtspiAccessible_ref(root)};
        std::unordered_set<AtspiAccessible*> seen;
        AtspiAccessible* found = nullptr;
        int visited = 0;
        while (!stack.empty()) {
            AtspiAccessible* a = stack.back();
            stack.pop_back();
            if (found || !seen.insert(a).second || ++visited > 20000) {
                g_object_unref(a);
                continue;
            }
            AtspiStateSet* set = atspi_accessible_get_state_set(a);
            const bool focused = set && atspi_state_set_contains(set, ATSPI_STATE_FOCUSED);
            const bool showing = !set || atspi_state_set_contains(set, ATSPI_STATE_SHOWING) || a == root;
            if (set)
                g_object_unref(set);
            if (focused && a != root) {
                found = a;
                continue;
            }
            if (showing) {
                const int n = atspi_accessible_get_child_count(a, nullptr);
                for (int i = std::min(n, 10000) - 1; i >= 0; --i)
                    if (AtspiAccessible* c = atspi_accessible_get_child_at_index(a, i, nullptr))
                        stack.push_back(c);
            }
            g_object_unref(a);
        }
        return found;
    }

    AtspiAccessible* activeWindow()
    {
        AtspiAccessible* fallback = nullptr;
        const int n = atspi_accessible_get_child_count(a_, nullptr);
        for (int i = 0; i < n; ++i) {
            AtspiAccessible* w = atspi_accessible_get_child_at_index(a_, i, nullptr);
            if (!w)
                continue;
            if (hasState(w, ATSPI_STATE_ACTIVE)) {
                if (fallback)
                    g_object_unref(fallback);
                return w;
            }
            if (!fallback && hasState(w, ATSPI_STATE_SHOWING))
                fallback = w;
            else
                g_object_unref(w);
        }
        return fallback;
    }

    AXError textContents(AXValue* out)
    {
        AtspiText* t = atspi_accessible_get_text_iface(a_);
        GError* err = nullptr;
        QString s = takeString(atspi_text_get_text(t, 0, -1, &err));
        g_object_unref(t);
        if (const AXError e = takeError(err); !e.isSuccess())
            return e;
        *out = s;
        return AXError::success;
    }

    AXError read(const QString& name, AXValue* out)
    {
        if (!ensureAtspi())
            return AXError::apiDisabled;
        const Facts& f = facts();
        if (!f.error.isSuccess())
            return f.error;
        GError* err = nullptr;
        if (name == AXName::role) {
            *out = f.name.role;
            return AXError::success;
        }
        if (name == AXName::subrole) {
            if (f.name.subrole.isEmpty())
                return AXError::noValue;
            *out = f.name.subrole;
            return AXError::success;
        }
        if (name == AXName::roleDescription) {
            *out = takeString(atspi_accessible_get_localized_role_name(a_, &err));
            return takeError(err);
        }
        if (name == AXName::position || name == AXName::size || name == AXName::frame) {
            CGRect r;
            if (const AXError e = extents(&r); !e.isSuccess())
                return e;
            if (name == AXName::position)
                *out = r.origin;
            else if (name == AXName::size)
                *out = r.size;
            else
                *out = r;
            return AXError::success;
        }
        if (name == AXName::title) {
            if (f.name.role == QLatin1String("AXStaticText"))
                return AXError::noValue;
            *out = takeString(atspi_accessible_get_name(a_, &err));
            return takeError(err);
        }
        if (name == AXName::description) {
            *out = takeString(atspi_accessible_get_description(a_, &err));
            return takeError(err);
        }
        if (name == AXName::value) {
            if (isProtected())
                return AXError::attributeUnsupported;
            if (isTextValueRole(f.name.role)) {
                if (hasInterface(a_, "Text"))
                    return textContents(out);
                *out = takeString(atspi_accessible_get_name(a_, &err));
                return takeError(err);
            }
            if (hasInterface(a_, "Value")) {
                AtspiValue* v = atspi_accessible_get_value_iface(a_);
                const double d = atspi_value_get_current_value(v, &err);
                g_object_unref(v);
                *out = d;
                return takeError(err);
            }
            if (f.name.role == QLatin1String("AXCheckBox") || f.name.role == QLatin1String("AXRadioButton")) {
                *out = qint64(hasState(a_, ATSPI_STATE_CHECKED) ? 1 : 0);
                return AXError::success;
            }
            return AXError::noValue;
        }
        if (name == AXName::placeholderValue) {
            const QString p = objectAttribute("placeholder-text");
            if (p.isEmpty())
                return AXError::noValue;
            *out = p;
            return AXError::success;
        }
        if (name == AXName::enabled) {
            *out = hasState(a_, ATSPI_STATE_ENABLED) || hasState(a_, ATSPI_STATE_SENSITIVE);
            return AXError::success;
        }
        if (name == AXName::focused) {
            *out = hasState(a_, ATSPI_STATE_FOCUSED);
            return AXError::success;
        }
        if (name == AXName::identifier) {
            const QString id = takeString(atspi_accessible_get_accessible_id(a_, &err));
            if (const AXError e = takeError(err); !e.isSuccess())
                return e;
            if (id.isEmpty())
                return AXError::noValue;
            *out = id;
            return AXError::success;
        }
        if (name == AXName::children || name == AXName::visibleChildren || name == AXName::windows) {
            AXValueList list;
            const AXError e = childList(name == AXName::visibleChildren, name == AXName::windows, &list);
            if (e.isSuccess())
                *out = std::move(list);
            return e;
        }
        if (name == AXName::parent) {
            AtspiAccessible* p = atspi_accessible_get_parent(a_, &err);
            if (const AXError e = takeError(err); !e.isSuccess()) {
                if (p)
                    g_object_unref(p);
                return e;
            }
            if (!p || atspi_accessible_get_role(p, nullptr) == ATSPI_ROLE_DESKTOP_FRAME) {
                if (p)
                    g_object_unref(p);
                return AXError::noValue;
            }
            *out = wrap(p, timeoutMs_);
            return AXError::success;
        }
        if (name == AXName::focusedWindow) {
            if (f.role != ATSPI_ROLE_APPLICATION)
                return AXError::attributeUnsupported;
            AtspiAccessible* w = activeWindow();
            if (!w)
                return AXError::noValue;
            *out = wrap(w, timeoutMs_);
            return AXError::success;
        }
        if (name == AXName::focusedUIElement) {
            AtspiAccessible* scope = f.role == ATSPI_ROLE_APPLICATION ? activeWindow() : AtspiAccessible_ref(a_);
            if (!scope)
                return AXError::noValue;
            AtspiAccessible* focused = findFocused(scope);
            g_object_unref(scope);
            if (!focused)
                return AXError::noValue;
            *out = wrap(focused, timeoutMs_);
            return AXError::success;
        }
        if (name == AXName::selectedText || name == AXName::selectedTextRange || name == AXName::numberOfCharacters) {
            if (isProtected() || !hasInterface(a_, "Text"))
                return AXError::attributeUnsupported;
            AtspiText* t = atspi_accessible_get_text_iface(a_);
            AXError e = AXError::success;
            if (name == AXName::numberOfCharacters) {
                *out = qint64(atspi_text_get_character_count(t, &err));
            } else {
                const int n = atspi_text_get_n_selections(t, &err);
                qint64 start = 0, end = 0;
                if (!err && n > 0) {
                    if (AtspiRange* r = atspi_text_get_selection(t, 0, &err)) {
                        start = std::min(r->start_offset, r->end_offset);
                        end = std::max(r->start_offset, r->end_offset);
                        g_free(r);
                    }
                } else if (!err) {
                    start = end = atspi_text_get_caret_offset(t, &err);
                }
                if (name == AXName::selectedTextRange)
                    *out = CFRange{start, end - start};
                else if (!err)
                    *out = end > start ? takeString(atspi_text_get_text(t, gint(start), gint(end), &err)) : QString();
            }
            g_object_unref(t);
            e = takeError(err);
            return e;
        }
        if (name == AXName::url) {
            if (!hasInterface(a_, "Document"))
                return AXError::attributeUnsupported;
            AtspiDocument* d = atspi_accessible_get_document_iface(a_);
            QString url = takeString(atspi_document_get_document_attribute_value(d, const_cast<gchar*>("DocURL"), &err));
            g_clear_error(&err);
            if (url.isEmpty())
                url = takeString(atspi_document_get_document_attribute_value(d, const_cast<gchar*>("URI"), &err));
            g_object_unref(d);
            if (const AXError e = takeError(err); !e.isSuccess())
                return e;
            if (url.isEmpty())
                return AXError::noValue;
            *out = url;
            return AXError::success;
        }
        return AXError::attributeUnsupported;
    }

    // "AXUIElementsForSearchPredicate": the showing controls below this element, through
    // Collection.GetMatches when the application has it, else a bounded walk.
    AXError searchPredicate(const QVariantMap& predicate, AXValue* out)
    {
        const bool visibleOnly = predicate.value(QStringLiteral("AXVisibleOnly"), true).toBool();
        const bool immediateOnly = predicate.value(QStringLiteral("AXImmediateDescendantsOnly"), false).toBool();
        const int limit = predicate.value(QStringLiteral("AXResultsLimit"), -1).toInt();
        const QStringList keys = predicate.value(QStringLiteral("AXSearchKey")).toStringList();
        std::vector<AtspiRole> roles;
        bool focusable = false;
        for (const auto& key : keys) {
            if (key == QLatin1String("AXButtonSearchKey") || key == QLatin1String("AXControlSearchKey"))
                roles.insert(roles.end(), {ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_TOGGLE_BUTTON, ATSPI_ROLE_PUSH_BUTTON_MENU});
            if (key == QLatin1String("AXCheckBoxSearchKey") || key == QLatin1String("AXControlSearchKey"))
                roles.push_back(ATSPI_ROLE_CHECK_BOX);
            if (key == QLatin1String("AXRadioGroupSearchKey") || key == QLatin1String("AXControlSearchKey"))
                roles.push_back(ATSPI_ROLE_RADIO_BUTTON);
            if (key == QLatin1String("AXControlSearchKey"))
                roles.insert(roles.end(), {ATSPI_ROLE_COMBO_BOX, ATSPI_ROLE_SLIDER, ATSPI_ROLE_SPIN_BUTTON});
            if (key == QLatin1String("AXGraphicSearchKey"))
                roles.push_back(ATSPI_ROLE_IMAGE);
            if (key == QLatin1String("AXLinkSearchKey"))
                roles.push_back(ATSPI_ROLE_LINK);
            if (key == QLatin1String("AXTextFieldSearchKey"))
                roles.insert(roles.end(), {ATSPI_ROLE_ENTRY, ATSPI_ROLE_TEXT, ATSPI_ROLE_PASSWORD_TEXT});
            if (key == QLatin1String("AXKeyboardFocusableSearchKey"))
                focusable = true;
        }
        auto matches = [&](AtspiAccessible* a) {
            AtspiStateSet* set = atspi_accessible_get_state_set(a);
            const bool showing = set && atspi_state_set_contains(set, ATSPI_STATE_SHOWING);
            const bool canFocus = set && atspi_state_set_contains(set, ATSPI_STATE_FOCUSABLE);
            if (set)
                g_object_unref(set);
            if (visibleOnly && !showing)
                return std::pair{false, false};
            const AtspiRole role = atspi_accessible_get_role(a, nullptr);
            const bool hit = std::find(roles.begin(), roles.end(), role) != roles.end() || (focusable && canFocus);
            return std::pair{hit, showing || !visibleOnly};
        };

        AXValueList results;
        std::unordered_set<AtspiAccessible*> seen{a_};
        std::vector<AtspiAccessible*> stack;
        auto pushChildren = [&](AtspiAccessible* parent) {
            const int n = atspi_accessible_get_child_count(parent, nullptr);
            for (int i = std::min(n, 10000) - 1; i >= 0; --i)
                if (AtspiAccessible* c = atspi_accessible_get_child_at_index(parent, i, nullptr))
                    stack.push_back(c);
        };
        pushChildren(a_);
        int visited = 0;
        while (!stack.empty()) {
            AtspiAccessible* a = stack.back();
            stack.pop_back();
            if (!seen.insert(a).second || ++visited > 50000 || (limit >= 0 && int(results.size()) >= limit)) {
                g_object_unref(a);
                continue;
            }
            const auto [hit, descend] = matches(a);
            if (descend && !immediateOnly)
                pushChildren(a);
            if (hit)
                results.push_back(wrap(a, timeoutMs_)); // takes the reference
            else
                g_object_unref(a);
        }
        *out = std::move(results);
        return AXError::success;
    }

    static AtspiAccessible* AtspiAccessible_ref(AtspiAccessible* a) { return static_cast<AtspiAccessible*>(g_object_ref(a)); }

    AtspiAccessible* a_;
    int timeoutMs_;
    Facts facts_;
};

AXUIElement wrap(AtspiAccessible* accessible, int timeoutMs)
{
    return AXUIElement(std::make_shared<AtspiNode>(accessible, timeoutMs));
}

} // namespace

AXError axErrorForDBusMessage(const QString& message)
{
    const QString m = message.toLower();
    if (m.contains(QLatin1String("timeout")) || m.contains(QLatin1String("timed out"))
        || m.contains(QLatin1String("did not receive a reply")) || m.contains(QLatin1String("noreply")))
        return AXError::cannotComplete;
    if (m.contains(QLatin1String("unknownmethod")) || m.contains(QLatin1String("unknown method"))
        || m.contains(QLatin1String("no such interface")) || m.contains(QLatin1String("unknowninterface"))
        || m.contains(QLatin1String("unknownproperty")) || m.contains(QLatin1String("not supported")))
        return AXError::attributeUnsupported;
    if (m.contains(QLatin1String("serviceunknown")) || m.contains(QLatin1String("unknownobject"))
        || m.contains(QLatin1String("was not provided")) || m.contains(QLatin1String("no such object"))
        || m.contains(QLatin1String("disconnected")) || m.contains(QLatin1String("defunct")))
        return AXError::invalidUIElement;
    if (m.contains(QLatin1String("accessdenied")) || m.contains(QLatin1String("access denied")))
        return AXError::apiDisabled;
    if (m.contains(QLatin1String("invalidargs")) || m.contains(QLatin1String("invalid arg")))
        return AXError::illegalArgument;
    return AXError::failure;
}

void AtspiAccessibilityService::setDefaultTimeout(float seconds) { defaultTimeoutMs = std::max(1, int(seconds * 1000)); }

AXUIElement AtspiAccessibilityService::applicationElement(qint64 pid)
{
    QMutexLocker lock(&atspiMutex);
    if (!ensureAtspi())
        return {};
    applyTimeout(defaultTimeoutMs);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return {};
    AXUIElement result;
    const int n = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < n && !result; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app)
            continue;
        GError* err = nullptr;
        const guint appPid = atspi_accessible_get_process_id(app, &err);
        g_clear_error(&err);
        if (qint64(appPid) == pid)
            result = wrap(app, 0);
        else
            g_object_unref(app);
    }
    g_object_unref(desktop);
    return result;
}

namespace {
QDBusInterface statusInterface()
{
    return QDBusInterface(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                          QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
}
} // namespace

bool AtspiAccessibilityService::isEnabled()
{
    auto iface = statusInterface();
    QDBusReply<QDBusVariant> reply = iface.call(QStringLiteral("Get"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"));
    return reply.isValid() && reply.value().variant().toBool();
}

bool AtspiAccessibilityService::setEnabled(bool enabled)
{
    auto iface = statusInterface();
    QDBusMessage reply = iface.call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                                    QVariant::fromValue(QDBusVariant(enabled)));
    return reply.type() == QDBusMessage::ReplyMessage;
}

AccessibilityService& defaultAccessibilityService()
{
    static AtspiAccessibilityService service;
    return service;
}
