#pragma once

#include <QList>
#include <QObject>

// The level display of a recording: values from 0 to 100, oldest first, one per buffer.
class LevelMeter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<int> reducedSamples READ reducedSamples NOTIFY reducedSamplesChanged)
public:
    using QObject::QObject;
    QList<int> reducedSamples() const { return reducedSamples_; }

signals:
    void reducedSamplesChanged();

protected:
    // Slot of the capture's level signal.
    void setReducedSamples(const QList<int>& levels)
    {
        reducedSamples_ = levels;
        emit reducedSamplesChanged();
    }

private:
    QList<int> reducedSamples_;
};
