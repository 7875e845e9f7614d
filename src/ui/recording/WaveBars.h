#pragma once

#include "ui/recording/WaveModel.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <atomic>

// The wave's bars in one painted item: 2 points wide, 2 apart, centred, each as high as
// the model says and as opaque as it says, every opacity change eased in over 200 ms.
// One item instead of a hundred keeps a level update to one repaint.
class WaveBars : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WaveModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)
public:
    static constexpr int kFadeMs = 200;
    static constexpr double kBarWidth = 2;
    static constexpr double kSpacing = 2;

    explicit WaveBars(QQuickItem* parent = nullptr);

    WaveModel* model() const { return model_; }
    void setModel(WaveModel* model);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    int paintCount() const { return paintCount_; }

    // The opacity shown at `elapsed` ms into a fade from `from` to `to` (in-out quad).
    static double fadedOpacity(double from, double to, qint64 elapsed);

    void paint(QPainter* painter) override;

signals:
    void modelChanged();
    void colorChanged();
    void painted();

private:
    void barsChanged();
    double shownOpacity(int index, qint64 now) const;

    QPointer<WaveModel> model_;
    QColor color_ = Qt::white;
    QList<double> heights_;
    QList<double> from_, to_;
    QList<qint64> fadeStart_;
    QElapsedTimer clock_;
    std::atomic<int> paintCount_ = 0;
};
