/*
 * Keeps the page number and the close action, each setter signalling only on a real change. Both
 * next and back go through setSelectedTab, so a step signals exactly as a direct assignment does.
 */
#include "ui/onboarding/OnboardingFlow.h"

#include "core/Logging.h"
#include "settings/UserDefaults.h"

void OnboardingFlow::setSelectedTab(int tab)
{
    if (tab == selectedTab_)
        return;
    selectedTab_ = tab;
    emit selectedTabChanged();
}

void OnboardingFlow::setCloseAction(QObject* action)
{
    if (action == closeAction_)
        return;
    closeAction_ = action;
    emit closeActionChanged();
}

void OnboardingFlow::next()
{
    setSelectedTab(selectedTab_ + 1);
}

void OnboardingFlow::back()
{
    if (selectedTab_ != 0)
        setSelectedTab(selectedTab_ - 1);
}

void OnboardingFlow::finish()
{
    // Stored before finished() and the close call, so whatever they trigger already reads the
    // onboarding as completed.
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::completedOnboarding), true);
    qCInfo(lcUi).noquote() << "Onboarding completed";
    emit finished();
    if (closeAction_ && !QMetaObject::invokeMethod(closeAction_, "call"))
        qCWarning(lcUi).noquote() << "The onboarding's close action cannot be called";
}
