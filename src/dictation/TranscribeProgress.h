#pragma once

#include <QObject>
#include <QTimer>

// The shown transcription progress moves towards the last reported target every 0.1 s:
// by (target − shown) / 20, at least 1 and at most 5, never past the target.
class TranscribeProgress : public QObject {
    Q_OBJECT
public:
    explicit TranscribeProgress(QObject* parent = nullptr);

    int shown() const { return shown_; }
    int target() const { return target_; }
    // Main thread. Values above 100 count as 100, a missing value as 0.
    void report(const QVariant& value);
    void reset();

    static int step(int shown, int target);

signals:
    void shownChanged(int value);

private:
    void tick();
    int shown_ = 0;
    int target_ = 0;
    QTimer timer_;
};
