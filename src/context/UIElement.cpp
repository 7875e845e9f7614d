/*
 * Copies what an accessible object answers into a UIElement, either by separate calls to the
 * object or from a snapshot of it. The basic path fills role, frame, states, identifier and
 * actions; the texts follow through readTexts or setTextAttributes, which apply the same rules on
 * which roles have a value. The remaining methods work on the copied fields: they classify the
 * element and write it out as XML or as one line. For the clipped frame, xmlElement also asks the
 * tree that the element was added to.
 */
#include "context/UIElement.h"

#include <QSet>
#include <QUuid>

namespace {

// Random for each call, so reading one object twice gives two elements that compare unequal.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Drops the error, for attributes whose absence does not spoil the rest of the element.
template <typename T> std::optional<T> valueOf(const AtspiResult<T>& r)
{
    return r.ok() ? std::optional<T>(r.value()) : std::nullopt;
}

// The element as a whole cannot answer: its other answers are no better.
bool isElementFailure(AtspiError e)
{
    return e == AtspiError::defunct || e == AtspiError::timedOut || e == AtspiError::disabled;
}

struct Texts {
    std::optional<QString> title, value, description, placeholder;
};

// Gives up as a whole only when the name or the description reports an element failure. Any other
// error leaves just that text unset: a name that is unsupported gives no title, while value,
// description and placeholder are still read.
std::optional<Texts> readTexts(const AccessibleElement& ref, const RoleName& role)
{
    Texts t;
    if (role.role != QLatin1String("AXStaticText")) { // a static text's name is its value
        const auto name = ref.name();
        if (!name.ok() && isElementFailure(name.error()))
            return std::nullopt;
        t.title = valueOf(name);
    }
    t.value = textValueOf(ref, role);
    const auto description = ref.description();
    if (!description.ok() && isElementFailure(description.error()))
        return std::nullopt;
    t.description = valueOf(description);
    t.placeholder = valueOf(ref.objectAttribute(QStringLiteral("placeholder-text")));
    return t;
}

} // namespace

std::optional<QString> textValueOf(const AccessibleElement& ref, const RoleName& role)
{
    // Tested before the object is asked, so the text of a password field is not even requested.
    if (role.subrole == QLatin1String("AXSecureTextField") || !isTextValueRole(role.role))
        return std::nullopt;
    const auto text = ref.text();
    if (text.ok())
        return text.value();
    // Only an object without a text interface falls back to its name. After another error, such as
    // a timeout, the name could be a mere label passing for the value.
    if (text.error() != AtspiError::unsupported)
        return std::nullopt;
    return valueOf(ref.name());
}

UIElement::UIElement(AccessibleElement ref_, QString id_, QString role_, QRectF frame_)
    : id(std::move(id_))
    , ref(std::move(ref_))
    , role(std::move(role_))
    , position(frame_.topLeft())
    , size(frame_.size())
{
}

std::shared_ptr<UIElement> UIElement::create(const AccessibleElement& ref, bool full)
{
    return full ? createFull(ref) : createBasic(ref);
}

std::shared_ptr<UIElement> UIElement::createBasic(const AccessibleElement& ref)
{
    const auto role = ref.role();
    if (!role.ok())
        return nullptr;
    const auto extents = ref.extents();
    if (!extents.ok())
        return nullptr;
    auto e = std::make_shared<UIElement>(ref, newId(), role.value().role, extents.value());
    // Left unset rather than empty, so that xmlElement omits the attribute.
    if (!role.value().subrole.isEmpty())
        e->subrole = role.value().subrole;
    if (const auto states = ref.states(); states.ok()) {
        // Either state is enough. If the states cannot be read, enabled stays unset, which
        // xmlElement writes as false.
        e->enabled = states.value().has(AccessibleState::enabled) || states.value().has(AccessibleState::sensitive);
        e->focused = states.value().has(AccessibleState::focused);
    }
    e->identifier = valueOf(ref.accessibleId());
    e->actions = valueOf(ref.actions());
    return e;
}

std::shared_ptr<UIElement> UIElement::createBasic(const AccessibleSnapshot& snapshot)
{
    // The same refusal as in the live read: without extents there is no frame to clip or to test
    // for visibility.
    if (!snapshot.extents)
        return nullptr;
    auto e = std::make_shared<UIElement>(snapshot.element, newId(), snapshot.role.role, *snapshot.extents);
    if (!snapshot.role.subrole.isEmpty())
        e->subrole = snapshot.role.subrole;
    e->enabled = snapshot.states.has(AccessibleState::enabled) || snapshot.states.has(AccessibleState::sensitive);
    e->focused = snapshot.states.has(AccessibleState::focused);
    e->identifier = snapshot.accessibleId;
    e->actions = snapshot.actions;
    return e;
}

// Role and subrole are taken from this element and only the texts from the snapshot, so both must
// describe the same object.
void UIElement::setTextAttributes(const AccessibleSnapshot& snapshot)
{
    title = role != QLatin1String("AXStaticText") ? snapshot.name : std::nullopt;
    // Cleared first, so that passwords, roles without a value and texts that failed for a reason
    // other than unsupported do not keep an older value.
    value.reset();
    if (!isPassword() && isTextValueRole(role)) {
        if (snapshot.text)
            value = snapshot.text;
        else if (snapshot.textError == AtspiError::unsupported)
            value = snapshot.name;
    }
    description = snapshot.description;
    placeholderValue = snapshot.placeholder;
}

std::shared_ptr<UIElement> UIElement::createFull(const AccessibleElement& ref)
{
    auto e = createBasic(ref);
    if (!e)
        return nullptr;
    // The subrole has to be passed on, as textValueOf recognises a password field by it.
    const auto texts = readTexts(ref, RoleName{e->role, e->subrole.value_or(QString())});
    // An object that fails between the two reads yields no element at all, rather than one that
    // seems to have no texts.
    if (!texts)
        return nullptr;
    e->title = texts->title;
    e->value = texts->value;
    e->description = texts->description;
    e->placeholderValue = texts->placeholder;
    return e;
}

void UIElement::loadTextAttributes()
{
    const auto texts = readTexts(ref, RoleName{role, subrole.value_or(QString())});
    if (!texts) {
        // The help text is cleared here too, though readTexts does not fetch it; a successful read
        // leaves it as it was.
        title = value = description = help = placeholderValue = std::nullopt;
        return;
    }
    title = texts->title;
    value = texts->value;
    description = texts->description;
    placeholderValue = texts->placeholder;
}

bool UIElement::isTextInput() const
{
    return role == QLatin1String("AXTextField") || role == QLatin1String("AXTextArea");
}

// Decides by role first; only a role in neither set, and not an image, is judged by its actions.
// Such an element with "ShowMenu" and "Press" counts, since "Press" is not passive; with
// "ShowMenu" alone it does not.
bool UIElement::isContentOrControl() const
{
    static const QSet<QString> yes{"AXStaticText",  "AXTextField", "AXComboBox",    "AXTextArea",
                                   "AXLayoutItem",  "AXButton",    "AXMenuBarItem", "AXPopUpButton",
                                   "AXRadioButton", "AXCheckBox",  "AXMenuButton",  "AXDisclosureTriangle",
                                   "AXLink",        "AXMenuItem",  "AXSlider",      "AXRow"};
    static const QSet<QString> no{"AXWindow",  "AXSheet",    "AXMenuBar",    "AXOutline",    "AXToolbar",
                                  "AXList",    "AXTabGroup", "AXSplitGroup", "AXScrollArea", "AXColumn",
                                  "AXUnknown", "AXSplitter", "AXScrollBar",  "AXMenu",       "AXPopover",
                                  "AXCell",    "AXTable",    "AXWebArea",    "AXHeading",    "AXGroup"};
    if (yes.contains(role))
        return true;
    // These roles are refused whatever actions they offer, so this has to come before the look at
    // the actions.
    if (no.contains(role))
        return false;
    // An image counts only while enabled; an unknown state is taken as not enabled.
    if (role == QLatin1String("AXImage"))
        return enabled.value_or(false);
    if (!actions)
        return false;
    // Actions that only show or scroll make no control.
    static const QSet<QString> passive{"showmenu", "show menu", "scrollto", "scroll to", "scrolltovisible"};
    for (const auto& action : *actions)
        if (!passive.contains(action.toLower()) && !action.contains(QLatin1String("(null)")))
            return true;
    return false;
}

XmlElement UIElement::xmlElement() const
{
    XmlElement xml{QStringLiteral("element"), {}, {}};
    auto add = [&xml](const char* name, const std::optional<QString>& v) {
        // An unset text leaves the attribute out, while an empty one is written as an empty
        // attribute.
        if (v)
            xml.attributes.append({QString::fromLatin1(name), *v});
    };
    const QRectF f = frame();
    // Empty when the element is in no tree or its tree is gone; the attribute then reads "nil"
    // instead of being left out. The x, y, width and height attributes keep the unclipped frame.
    const auto clipped = clippedFrame();
    add("id", id);
    add("identifier", identifier);
    add("role", role);
    add("subrole", subrole);
    add("title", title);
    add("value", value);
    add("description", description);
    add("help", help);
    add("roleDescription", roleDescription);
    add("placeholderValue", placeholderValue);
    add("enabled", enabled.value_or(false) ? QStringLiteral("true") : QStringLiteral("false"));
    add("x", formatNumber(f.x()));
    add("y", formatNumber(f.y()));
    add("width", formatNumber(f.width()));
    add("height", formatNumber(f.height()));
    add("clippedFrame",
        clipped ? QStringLiteral("x=%1, y=%2, width=%3, height=%4")
                      .arg(formatNumber(clipped->x()), formatNumber(clipped->y()), formatNumber(clipped->width()),
                           formatNumber(clipped->height()))
                : QStringLiteral("nil"));
    // An empty list still gives an empty attribute; only actions that could not be read leave it
    // out.
    if (actions)
        add("actions", actions->join(QLatin1Char(',')));
    return xml;
}

QString UIElement::shortDescription() const
{
    // Each part brings its own leading separator, so the result starts with a comma and can be
    // appended to other text. A button titled Save with an empty value gives ", role=AXButton,
    // title=Save".
    QString out = QStringLiteral(", role=") + role;
    auto add = [&out](const char* label, const std::optional<QString>& v) {
        if (v && !v->isEmpty())
            out += QStringLiteral(", ") + QLatin1String(label) + QLatin1Char('=') + *v;
    };
    add("help", help);
    add("placeholderValue", placeholderValue);
    add("roleDescription", roleDescription);
    add("subrole", subrole);
    add("title", title);
    add("description", description);
    add("value", value);
    return out;
}

QString UIElement::debugDescription() const
{
    auto opt = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("<nil>"); };
    auto list = [](const std::optional<QStringList>& v) {
        // Keeps actions that could not be read, <nil>, apart from an empty list, [].
        if (!v)
            return QStringLiteral("<nil>");
        QStringList quoted;
        for (const auto& s : *v)
            quoted << QLatin1Char('"') + s + QLatin1Char('"');
        return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
    };
    const QRectF f = frame();
    // The first arg call fills %1 to %7 and the second %8 to %11, each in a single pass, so a "%9"
    // inside a title is not taken for a place to fill.
    return QStringLiteral(
               "id=%1, role=%2, subrole=%3, frame=(%4, %5, %6, %7), title=%8, description=%9, value=%10, actions=%11")
        .arg(id, role, opt(subrole), formatNumber(f.x()), formatNumber(f.y()), formatNumber(f.width()),
             formatNumber(f.height()))
        .arg(opt(title), opt(description), opt(value), list(actions));
}
