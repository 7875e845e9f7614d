#pragma once

#include "ui/recording/RecordingTypes.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The level wave: bars from the recorder's levels while recording, otherwise a
// two-period sine wave that moves (75 steps a second) while the model loads or the
// speech is transcribed; while transcribing, the bars left of the progress are brighter.
// Levels arrive with every audio buffer; the bars follow them at most once per frame of
// the screen. The phase timer runs only while the wave is shown.
class WaveModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RecordingState state READ state WRITE setState NOTIFY inputsChanged)
    Q_PROPERTY(QList<int> levels READ levels WRITE setLevels NOTIFY inputsChanged)
    Q_PROPERTY(int progress READ progress WRITE setProgress NOTIFY inputsChanged)
    Q_PROPERTY(bool isMinimized READ isMinimized WRITE setIsMinimized NOTIFY inputsChanged)
    Q_PROPERTY(int waveCount READ waveCount WRITE setWaveCount NOTIFY inputsChanged)
    Q_PROPERTY(int waveHeight READ waveHeight WRITE setWaveHeight NOTIFY inputsChanged)
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(QList<double> barHeights READ barHeights NOTIFY barsChanged)
    Q_PROPERTY(QList<double> barOpacities READ barOpacities NOTIFY barsChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY inputsChanged)
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY inputsChanged)
public:
    static constexpr double kPhaseStep = 3.14159265358979323846 / 30.0;
    static constexpr int kTickIntervalMs = 13; // 1/75 s

    static QList<int> barValues(RecordingState state, const QList<int>& levels, int waveCount, int waveHeight,
                                double phase);
    static double barHeight(int index, int value, int waveCount, int waveHeight);
    static double barOpacity(int index, double height, int waveHeight, RecordingState state, int progress,
                             bool minimized);
    // One timer step: the phase moves by pi/30 in the moving states, wrapping below 2 pi.
    static double advancedPhase(double phase, RecordingState state);
    static bool isMoving(RecordingState state);

    explicit WaveModel(QObject* parent = nullptr);

    RecordingState state() const { return state_; }
    void setState(RecordingState state);
    QList<int> levels() const { return levels_; }
    void setLevels(const QList<int>& levels);
    int progress() const { return progress_; }
    void setProgress(int progress);
    bool isMinimized() const { return minimized_; }
    void setIsMinimized(bool minimized);
    int waveCount() const { return waveCount_; }
    void setWaveCount(int count);
    int waveHeight() const { return waveHeight_; }
    void setWaveHeight(int height);
    double phase() const { return phase_; }
    void setPhase(double phase);
    QList<double> barHeights() const { return heights_; }
    QList<double> barOpacities() const { return opacities_; }
    bool animating() const { return timer_.isActive(); }
    bool isShown() const { return shown_; }
    void setShown(bool shown);
    // The time between two frames of the primary screen (16 ms at 60 Hz).
    static int frameIntervalMs();

    Q_INVOKABLE void tick();

signals:
    void inputsChanged();
    void phaseChanged();
    void barsChanged();

private:
    void recompute();
    void inputsUpdated();

    RecordingState state_ = RecordingState::Ready;
    QList<int> levels_;
    int progress_ = 0;
    bool minimized_ = false;
    int waveCount_ = 100;
    int waveHeight_ = 50;
    double phase_ = 0;
    QList<double> heights_;
    QList<double> opacities_;
    bool shown_ = true;
    QTimer timer_;
    QTimer frame_;
};
