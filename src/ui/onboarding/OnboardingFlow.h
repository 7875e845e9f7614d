#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The onboarding's page counter. Pages ask it to go on (next), go back (back) or, on the
// last page, to finish: that stores completedOnboarding and closes the window through
// closeAction (any object with an invokable call()); without one the flow stays on its
// last page. The counter is not stored: a new flow starts at page 0.
class OnboardingFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QObject* closeAction READ closeAction WRITE setCloseAction NOTIFY closeActionChanged)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
public:
    using QObject::QObject;

    int selectedTab() const { return selectedTab_; }
    void setSelectedTab(int tab);
    QObject* closeAction() const { return closeAction_; }
    void setCloseAction(QObject* action);
    static constexpr int pageCount() { return 7; }

    Q_INVOKABLE void next();
    // Nothing on page 0.
    Q_INVOKABLE void back();
    Q_INVOKABLE void finish();

signals:
    void selectedTabChanged();
    void closeActionChanged();
    void finished();

private:
    int selectedTab_ = 0;
    QPointer<QObject> closeAction_;
};
