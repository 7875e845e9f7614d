#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

namespace Waveform {

constexpr float minWaveHeight = 2.0f;
constexpr float maxWaveHeight = 50.0f;
constexpr float waveWidth = 2.0f;

// Bars for a width: one per 4 points above 650, else one per 5; none below 5 points.
int segmentCount(double availableWidth);
// Heights in points of peak levels scaled to the file's peak: 2 for silence, 50 for the
// peak; 0 when the peak is 0. Never below 0.
QList<int> heights(const std::vector<float>& levels);
// Heights of a file's bars; empty (and one log line) when it cannot be read, and empty
// without reading for no bars.
QList<int> loadWaveHeights(const QString& audioPath, int bars);
// Whole seconds of the duration over the bar count.
double secondsPerSegment(std::int64_t durationMs, int bars);
// The bar under the playback position; 0 when secondsPerSegment is 0 or not a number.
std::int64_t currentSegment(double playbackTime, double secondsPerSegment);

struct Bar {
    int height = 0;
    double opacity = 0;
    bool hovered = false; // drawn orange
    bool operator==(const Bar&) const = default;
};
Bar bar(int index, int storedHeight, std::int64_t currentSegment, std::optional<int> hoverIndex);

} // namespace Waveform

// The player bar's waveform: one row per bar with its drawn height, opacity and hover.
class WaveformModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the history view model")
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int hoverIndex READ hoverIndexOrMinusOne NOTIFY hoverIndexChanged)
    Q_PROPERTY(int currentSegment READ currentSegmentInt NOTIFY barsChanged)
public:
    enum Role { HeightRole = Qt::UserRole + 1, OpacityRole, HoveredRole, CurrentRole };

    explicit WaveformModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    double availableWidth() const { return availableWidth_; }
    // Restarts the 0.1 s delayed reload.
    void setAvailableWidth(double width);
    int count() const { return int(stored_.size()); }
    const QList<int>& storedHeights() const { return stored_; }
    std::optional<int> hoverIndex() const { return hover_; }

    // The recording's audio and length that the delayed reload and the clicks use.
    void setRecording(const QString& audioPath, std::int64_t durationMs);
    void setPlaybackTime(double seconds);
    // Reads the heights of a file on the thread pool with the bar count of the current
    // width; the newest reload's result replaces the bars on this thread.
    void reload(const QString& audioPath);
    // A reload is reading.
    bool isLoading() const { return pending_ > 0; }

    Q_INVOKABLE void enter(int index);
    Q_INVOKABLE void leave(int index);
    // Seeks to the start of a bar's run.
    Q_INVOKABLE void click(int index);
    double secondsPerSegment() const;

signals:
    void availableWidthChanged();
    void countChanged();
    void hoverIndexChanged();
    void barsChanged();
    void seekRequested(double seconds);
    void loaded();

private:
    int hoverIndexOrMinusOne() const { return hover_.value_or(-1); }
    int currentSegmentInt() const;
    void setStored(QList<int> heights);
    void refreshBars(int first = 0, int last = -1);

    double availableWidth_ = 550.0;
    QString audioPath_;
    std::int64_t durationMs_ = 0;
    double playbackTime_ = 0;
    QList<int> stored_;
    std::optional<int> hover_;
    std::int64_t current_ = 0;
    QTimer drawWaveTimer_;
    quint64 generation_ = 0;
    int pending_ = 0;
};
