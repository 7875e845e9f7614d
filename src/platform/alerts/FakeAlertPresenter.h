#pragma once

#include "platform/alerts/AlertPresenter.h"

#include <QList>

// Records alerts instead of showing them, installed while it lives (tests). ask() answers
// with answer; a waiting alert stays open until it is closed.
class FakeAlertPresenter final : public AlertPresenter {
public:
    struct Alert {
        Style style;
        QString title;
        QString informative;
    };

    FakeAlertPresenter() { install(this); }
    ~FakeAlertPresenter() override { install(nullptr); }
    FakeAlertPresenter(const FakeAlertPresenter&) = delete;
    FakeAlertPresenter& operator=(const FakeAlertPresenter&) = delete;

    void show(Style style, const QString& title, const QString& informative) override;
    int ask(Style style, const QString& title, const QString& informative, const QStringList& buttons) override;
    std::unique_ptr<WaitingAlert> showWaiting(Style style, const QString& windowTitle, const QString& title,
                                              const QString& informative, const QString& button) override;

    QList<Alert> shown; // by show()
    QList<Alert> asked; // by ask() and showWaiting()
    int answer = 0;
};
