/*
 * Passes questions about the program in front on to the AxManager, as direct returns or through
 * callbacks tied to a context object, and reshapes the answers where the two sides differ. The
 * focused element is cut down to its value and whether it takes text, in the direct form and in
 * the callback form alike. Whether accessibility is on is not asked of the AxManager but read from
 * the session bus.
 */
#include "app/FrontContext.h"

#include "context/AxManager.h"
#include "context/UIElement.h"

#include <QDBusConnection>
#include <QDBusInterface>

namespace sayloft::app {

std::optional<FrontApplication> FrontContext::frontmostApplication()
{
    return ax_.frontmostApplicationInfo();
}
void FrontContext::readFrontmostApplication(QObject* context, std::function<void(std::optional<FrontApplication>)> done)
{
    ax_.readFrontmostApplicationInfo(context, std::move(done));
}
std::optional<QString> FrontContext::selectedText()
{
    return ax_.selectedText();
}
std::optional<QString> FrontContext::focusedElementDescription()
{
    return ax_.focusedElementDescription();
}
void FrontContext::readFrontApplication(QObject* context, FrontApplicationDone done)
{
    ax_.readFrontApplication(context, std::move(done));
}
void FrontContext::readSelectedText(QObject* context, std::function<void(std::optional<QString>)> done)
{
    ax_.readSelectedText(context, std::move(done));
}

std::optional<FocusedElement> FrontContext::focusedElement()
{
    const UIElementPtr element = ax_.focusedElement();
    // No focused element gives nullopt, which a caller can tell from an element that is there but
    // takes no text.
    if (!element)
        return std::nullopt;
    return FocusedElement{element->value, element->isTextInput()};
}

void FrontContext::readFocusedElement(QObject* context, std::function<void(std::optional<FocusedElement>)> done)
{
    ax_.readFocusedElement(context, [done = std::move(done)](const std::optional<AxManager::FocusedState>& state) {
        // done runs in either case; a missing state is handed on as nullopt, as in
        // focusedElement().
        done(state ? std::optional<FocusedElement>(FocusedElement{state->value, state->isTextInput}) : std::nullopt);
    });
}

void FrontContext::namesFromFrontWindow(std::function<void(QStringList)> done)
{
    // This form gets no context object from its caller, so the adapter stands in as the context.
    ax_.namesFromFrontWindow(this, std::move(done));
}

void FrontContext::namesFromFrontWindow(QObject* context, std::function<void(const QStringList&)> done)
{
    ax_.namesFromFrontWindow(context, [done](QStringList names) { done(names); });
}

bool FrontContext::isAccessibilityTrusted()
{
    // On this desktop "trusted" means the accessibility bus is switched on.
    QDBusInterface status(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                          QStringLiteral("org.a11y.Status"), QDBusConnection::sessionBus());
    // An interface that cannot be reached counts as switched off. The property is read with a
    // blocking call over the bus, so the caller waits for the reply.
    return status.isValid() && status.property("IsEnabled").toBool();
}

} // namespace sayloft::app
