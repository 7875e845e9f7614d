#include "context/UIElement.h"

#include <QSet>
#include <QUuid>

std::atomic<bool> UIElement::fetchAttributeNames{false};

UIElement::UIElement(AXUIElement ref_, QString id_, QString role_, std::optional<QString> subrole_, CGPoint position_,
                     CGSize size_, std::optional<QString> title_, std::optional<QString> value_,
                     std::optional<QString> description_, std::optional<QString> help_,
                     std::optional<QString> roleDescription_, std::optional<QString> placeholderValue_,
                     std::optional<bool> enabled_, std::optional<CGPoint> activationPoint_,
                     std::optional<QString> identifier_, std::optional<QStringList> actions_,
                     std::optional<QStringList> attributes_)
    : id(std::move(id_)), ref(std::move(ref_)), role(std::move(role_)), subrole(std::move(subrole_)),
      position(position_), size(size_), title(std::move(title_)), value(std::move(value_)),
      description(std::move(description_)), help(std::move(help_)), roleDescription(std::move(roleDescription_)),
      placeholderValue(std::move(placeholderValue_)), enabled(enabled_), activationPoint(activationPoint_),
      identifier(std::move(identifier_)), actions(std::move(actions_)), attributes(std::move(attributes_))
{
}

namespace {
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }
std::optional<QString> text(const AXValue& v) { return axCast<QString>(v); }
} // namespace

std::shared_ptr<UIElement> UIElement::create(const AXUIElement& ref, bool full)
{
    return full ? createFull(ref) : createBasic(ref);
}

std::shared_ptr<UIElement> UIElement::createFull(const AXUIElement& ref)
{
    const auto values = ax::multipleAttributes(
        ref, {AXName::role, AXName::position, AXName::size, AXName::subrole, AXName::title, AXName::value,
              AXName::description, AXName::help, AXName::placeholderValue, AXName::enabled, AXName::activationPoint,
              AXName::identifier});
    if (!values)
        return nullptr;
    const auto& v = *values;
    const auto role = text(v[0]);
    const auto position = axCast<CGPoint>(v[1]);
    const auto size = axCast<CGSize>(v[2]);
    if (!role || !position || !size)
        return nullptr;
    return std::make_shared<UIElement>(ref, newId(), *role, text(v[3]), *position, *size, text(v[4]), text(v[5]),
                                       text(v[6]), text(v[7]), std::nullopt, text(v[8]), axCast<bool>(v[9]),
                                       axCast<CGPoint>(v[10]), text(v[11]), ax::actionNames(ref), std::nullopt);
}

std::shared_ptr<UIElement> UIElement::createBasic(const AXUIElement& ref)
{
    const auto values = ax::multipleAttributes(ref, {AXName::role, AXName::position, AXName::size, AXName::subrole,
                                                     AXName::enabled, AXName::activationPoint, AXName::identifier});
    if (!values)
        return nullptr;
    const auto& v = *values;
    const auto role = text(v[0]);
    const auto position = axCast<CGPoint>(v[1]);
    const auto size = axCast<CGSize>(v[2]);
    if (!role || !position || !size)
        return nullptr;
    return std::make_shared<UIElement>(ref, newId(), *role, text(v[3]), *position, *size, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, axCast<bool>(v[4]),
                                       axCast<CGPoint>(v[5]), text(v[6]), ax::actionNames(ref), std::nullopt);
}

void UIElement::loadTextAttributes()
{
    if (fetchAttributeNames)
        attributes = ax::attributeNames(ref);
    const auto values = ax::multipleAttributes(
        ref, {AXName::title, AXName::value, AXName::description, AXName::help, AXName::placeholderValue});
    if (!values) {
        title = value = description = help = placeholderValue = std::nullopt;
        return;
    }
    title = text((*values)[0]);
    value = text((*values)[1]);
    description = text((*values)[2]);
    help = text((*values)[3]);
    placeholderValue = text((*values)[4]);
}

bool UIElement::isTextInput() const
{
    return role == QLatin1String("AXTextField") || role == QLatin1String("AXTextArea");
}

bool UIElement::isContentOrControl() const
{
    static const QSet<QString> yes{
        "AXStaticText", "AXTextField", "AXComboBox", "AXTextArea", "AXLayoutItem", "AXButton",
        "AXMenuBarItem", "AXPopUpButton", "AXRadioButton", "AXCheckBox", "AXMenuButton", "AXDisclosureTriangle",
        "AXLink", "AXMenuItem", "AXSlider", "AXRow", "AXDockItem"};
    static const QSet<QString> no{
        "AXWindow", "AXSheet", "AXMenuBar", "AXOutline", "AXToolbar", "AXList", "AXTabGroup",
        "AXSplitGroup", "AXScrollArea", "AXColumn", "AXUnknown", "AXSplitter", "AXScrollBar", "AXMenu",
        "AXPopover", "AXCell", "AXTable", "AXWebArea", "AXHeading", "AXGroup"};
    if (yes.contains(role))
        return true;
    if (no.contains(role))
        return false;
    if (role == QLatin1String("AXImage"))
        return enabled.value_or(false);
    if (!actions)
        return false;
    static const QSet<QString> passive{"AXShowMenu", "AXScrollToVisible", "AXShowDefaultUI", "AXShowAlternateUI"};
    for (const auto& action : *actions)
        if (!passive.contains(action) && !action.contains(QLatin1String("(null)")))
            return true;
    return false;
}

XmlElement UIElement::xmlElement() const
{
    XmlElement xml{QStringLiteral("element"), {}, {}};
    auto add = [&xml](const char* name, const std::optional<QString>& v) {
        if (v)
            xml.attributes.append({QString::fromLatin1(name), *v});
    };
    const CGRect f = frame();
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
    add("x", formatNumber(f.origin.x));
    add("y", formatNumber(f.origin.y));
    add("width", formatNumber(f.width()));
    add("height", formatNumber(f.height()));
    add("clippedFrame", clipped ? QStringLiteral("x=%1, y=%2, width=%3, height=%4")
                                      .arg(formatNumber(clipped->origin.x), formatNumber(clipped->origin.y),
                                           formatNumber(clipped->width()), formatNumber(clipped->height()))
                                : QStringLiteral("nil"));
    if (actions)
        add("actions", actions->join(QLatin1Char(',')));
    if (attributes)
        add("attributes", attributes->join(QLatin1Char(',')));
    return xml;
}

QString UIElement::shortDescription() const
{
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
        if (!v)
            return QStringLiteral("<nil>");
        QStringList quoted;
        for (const auto& s : *v)
            quoted << QLatin1Char('"') + s + QLatin1Char('"');
        return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
    };
    const CGRect f = frame();
    return QStringLiteral("id=%1, role=%2, subrole=%3, frame=(%4, %5, %6, %7), title=%8, description=%9, value=%10, attributes=%11, actions=%12")
        .arg(id, role, opt(subrole), formatNumber(f.origin.x), formatNumber(f.origin.y), formatNumber(f.width()),
             formatNumber(f.height()))
        .arg(opt(title), opt(description), opt(value), list(attributes), list(actions));
}
