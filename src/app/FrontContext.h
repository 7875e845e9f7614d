/*
 * Serves two interfaces, ContextPort and ModeContextSource, from one object, so that both draw
 * their answers from the same AxManager. Several questions can be asked in two ways: one returns
 * the answer, the other hands it to a callback.
 */
#pragma once

#include "dictation/DictationPorts.h"
#include "modes/ModeContextSource.h"
#include <QObject>

class AxManager;

namespace sayloft::app {

// The front application, its selection, focused element and names, over AT-SPI.
class FrontContext final : public QObject, public ContextPort, public ModeContextSource {
public:
    // The manager is borrowed and must outlive this object.
    explicit FrontContext(AxManager& ax)
        : ax_(ax)
    {
    }
    std::optional<FrontApplication> frontmostApplication() override;
    void readFrontmostApplication(QObject* context, std::function<void(std::optional<FrontApplication>)> done) override;
    std::optional<QString> selectedText() override;
    std::optional<FocusedElement> focusedElement() override;
    void readFocusedElement(QObject* context, std::function<void(std::optional<FocusedElement>)> done) override;
    void namesFromFrontWindow(std::function<void(QStringList)> done) override;
    bool isAccessibilityTrusted() override;
    // A second name for the same question; going through frontmostApplication() keeps the two
    // answers alike.
    std::optional<FrontApplication> frontmostApplicationInfo() override { return frontmostApplication(); }
    std::optional<QString> focusedElementDescription() override;
    // Unlike the overload above, the caller names the context object here.
    void namesFromFrontWindow(QObject* context, std::function<void(const QStringList&)> done) override;
    void readFrontApplication(QObject* context, FrontApplicationDone done) override;
    void readSelectedText(QObject* context, std::function<void(std::optional<QString>)> done) override;

private:
    AxManager& ax_;
};

} // namespace sayloft::app
