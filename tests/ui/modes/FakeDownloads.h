/*
 * Replaces the real download source with one the test steers: a stored progress value goes out
 * through a signal, and download and cancel requests come back as text lines.
 */
#pragma once

#include "ui/modes/ModelDownloadViewModel.h"

#include <QStringList>

// One catalogue model whose download the test drives; the calls the view makes are listed.
class FakeDownloads : public ModelDownloadSource {
public:
    explicit FakeDownloads(Model known)
        : known_(std::move(known))
    {
    }
    double value = 0;
    QStringList calls;
    std::optional<Model> model(const QString& id) const override
    {
        return id == known_.id ? std::optional<Model>(known_) : std::nullopt;
    }
    double progress(const QString&) const override { return value; }
    void download(const QString& id) override { calls << "download " + id; }
    void cancel(const QString& id) override { calls << "cancel " + id; }
    // Stores the value before emitting, so a slot that reads progress() sees the new one.
    void set(double v)
    {
        value = v;
        emit progressChanged();
    }

private:
    Model known_;
};
