/*
 * Answers alert requests from memory: each one is appended to a list and the call returns without
 * blocking. Window titles and button labels are not recorded.
 */
#include "platform/alerts/FakeAlertPresenter.h"

namespace {

class OpenWaitingAlert final : public WaitingAlert {
public:
    void close() override
    {
        if (!closed_) {
            // Set before the signal, so a slot that calls close() again cannot make finished()
            // fire twice.
            closed_ = true;
            emit finished();
        }
    }

private:
    bool closed_ = false;
};

} // namespace

void FakeAlertPresenter::show(Style style, const QString& title, const QString& informative)
{
    shown.append({style, title, informative});
}

int FakeAlertPresenter::ask(Style style, const QString& title, const QString& informative, const QStringList&)
{
    asked.append({style, title, informative});
    return answer;
}

std::unique_ptr<WaitingAlert> FakeAlertPresenter::showWaiting(Style style, const QString&, const QString& title,
                                                              const QString& informative, const QString&)
{
    asked.append({style, title, informative});
    return std::make_unique<OpenWaitingAlert>();
}
