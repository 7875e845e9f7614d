#pragma once

#include "history/HistoryManager.h"
#include "ui/history/HistoryDisplay.h"
#include "ui/history/HistoryPlayback.h"
#include "ui/history/WaveformModel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The display modes a recording offers, for the two mode pickers.
class DisplayModeOptionsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the history view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { ModeRole = Qt::UserRole + 1, TitleRole, IconRole, ShortTitleRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(modes_.size()); }
    const QList<DisplayMode>& modes() const { return modes_; }
    void setModes(const QList<DisplayMode>& modes);

signals:
    void countChanged();

private:
    QList<DisplayMode> modes_{DisplayMode::Voice};
};

// The rows of the details sidebar.
class RecordingDetailsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the history view model")
public:
    // dividerBefore: a line above the row; the configuration card has one above every
    // row but "Mode", so a card without a mode begins with one.
    enum Role { SectionRole = Qt::UserRole + 1, LabelRole, ValueRole, DividerBeforeRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<HistoryDisplay::DetailRow>& rows() const { return rows_; }
    void setRows(QList<HistoryDisplay::DetailRow> rows);

private:
    QList<HistoryDisplay::DetailRow> rows_;
};

// Reveals a folder in the desktop's file manager.
using FolderRevealer = std::function<void(const QString& folderPath)>;
// org.freedesktop.FileManager1.ShowItems with the folder's URI, else opening the folder.
void revealFolderInFileManager(const QString& folderPath);

// Everything the history window's detail column derives from the selected recording:
// the display mode and its options, the shown text, the sidebar's page, the details
// rows, the playback session and the waveform. Lives as long as the window, so its
// state survives selections.
class HistoryViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HistoryManager* historyManager READ historyManager WRITE setHistoryManager NOTIFY historyManagerChanged)
    Q_PROPERTY(bool hasRecording READ hasRecording NOTIFY recordingChanged)
    Q_PROPERTY(QString title READ title NOTIFY recordingChanged)
    Q_PROPERTY(QString folderPath READ folderPath NOTIFY recordingChanged)
    Q_PROPERTY(QString durationLabel READ durationLabel NOTIFY recordingChanged)
    Q_PROPERTY(QString positionLabel READ positionLabel NOTIFY positionLabelChanged)
    Q_PROPERTY(HistoryTypes::DisplayMode displayMode READ displayMode WRITE setDisplayMode NOTIFY displayModeChanged)
    Q_PROPERTY(DisplayModeOptionsModel* displayModeSwitchOptions READ displayModeSwitchOptions CONSTANT)
    Q_PROPERTY(bool displayModeSwitchDisabled READ displayModeSwitchDisabled NOTIFY recordingChanged)
    Q_PROPERTY(bool selectedRecordingHasSpeakers READ selectedRecordingHasSpeakers NOTIFY recordingChanged)
    Q_PROPERTY(QString displayedText READ displayedText NOTIFY displayedTextChanged)
    Q_PROPERTY(QString speakersText READ speakersText NOTIFY displayedTextChanged)
    Q_PROPERTY(bool showDetailSidebar READ showDetailSidebar WRITE setShowDetailSidebar NOTIFY showDetailSidebarChanged)
    Q_PROPERTY(HistoryTypes::SidebarState detailSidebarState READ detailSidebarState WRITE setDetailSidebarState NOTIFY
                   detailSidebarStateChanged)
    Q_PROPERTY(bool sidebarShowsSpeakers READ sidebarShowsSpeakers NOTIFY sidebarPageChanged)
    Q_PROPERTY(bool showCopiedToClipboard READ showCopiedToClipboard NOTIFY showCopiedToClipboardChanged)
    Q_PROPERTY(RecordingDetailsModel* recordingDetails READ recordingDetails CONSTANT)
    Q_PROPERTY(RecordingDetailsModel* configurationDetails READ configurationDetails CONSTANT)
    // The "Prompt" section, only for a non-empty language-model result.
    Q_PROPERTY(bool showsPrompt READ showsPrompt NOTIFY recordingChanged)
    Q_PROPERTY(QString prompt READ prompt NOTIFY recordingChanged)
    Q_PROPERTY(HistoryPlayback* playback READ playback CONSTANT)
    Q_PROPERTY(WaveformModel* waveform READ waveform CONSTANT)
public:
    explicit HistoryViewModel(QObject* parent = nullptr);

    HistoryManager* historyManager() const { return manager_; }
    void setHistoryManager(HistoryManager* manager);

    bool hasRecording() const;
    QString title() const;
    QString folderPath() const;
    QString durationLabel() const;
    QString positionLabel() const;
    DisplayMode displayMode() const { return displayMode_; }
    void setDisplayMode(DisplayMode mode);
    DisplayModeOptionsModel* displayModeSwitchOptions() const { return options_; }
    bool displayModeSwitchDisabled() const;
    bool selectedRecordingHasSpeakers() const;
    QString displayedText() const;
    QString speakersText() const;
    bool showDetailSidebar() const { return showDetailSidebar_; }
    void setShowDetailSidebar(bool show);
    SidebarState detailSidebarState() const { return sidebarState_; }
    void setDetailSidebarState(SidebarState state);
    bool sidebarShowsSpeakers() const;
    bool showCopiedToClipboard() const { return showCopied_; }
    RecordingDetailsModel* recordingDetails() const { return recordingDetails_; }
    RecordingDetailsModel* configurationDetails() const { return configurationDetails_; }
    bool showsPrompt() const;
    QString prompt() const;
    HistoryPlayback* playback() const { return playback_; }
    WaveformModel* waveform() const { return waveform_; }

    void setFolderRevealer(FolderRevealer revealer) { revealer_ = std::move(revealer); }
    void setClipboardWriter(std::function<void(const QString&)> writer) { clipboard_ = std::move(writer); }
    // How long the "Copied" label stays (5 s).
    void setCopiedFeedbackDuration(int ms) { copiedMs_ = ms; }

    // Sets the display mode and its options from the selected recording; voice also
    // turns the sidebar to the details page.
    Q_INVOKABLE void handleRecordingSelected();
    Q_INVOKABLE void updateDisplayModeSwitchOptions();
    Q_INVOKABLE void copyFromToolbar();
    Q_INVOKABLE void copyFromPlayerBar();
    Q_INVOKABLE void showInFileManager();
    Q_INVOKABLE void openSpeakersSidebar();
    // Whether a segment group contains the playback position.
    Q_INVOKABLE bool isSegmentActive(double start, double end) const;
    // The detail view left the screen or the window closed.
    Q_INVOKABLE void stopPlayback() { playback_->stopPlayback(); }
    // The waveform's first load when the player bar comes on screen.
    Q_INVOKABLE void reloadWaveformFromSelection();

signals:
    void historyManagerChanged();
    void recordingChanged();
    void positionLabelChanged();
    void displayModeChanged();
    void displayedTextChanged();
    void showDetailSidebarChanged();
    void detailSidebarStateChanged();
    void sidebarPageChanged();
    void showCopiedToClipboardChanged();

private:
    const Recording* recording() const;
    void selectionChanged();
    void recordingSelected();

    QPointer<HistoryManager> manager_;
    QMetaObject::Connection selectedConnection_, segmentsConnection_;
    DisplayMode displayMode_ = DisplayMode::Voice;
    bool showDetailSidebar_ = false;
    SidebarState sidebarState_ = SidebarState::Speakers;
    bool showCopied_ = false;
    int copiedMs_ = 5000;
    int pendingCopied_ = 0;
    DisplayModeOptionsModel* options_;
    RecordingDetailsModel* recordingDetails_;
    RecordingDetailsModel* configurationDetails_;
    HistoryPlayback* playback_;
    WaveformModel* waveform_;
    FolderRevealer revealer_;
    std::function<void(const QString&)> clipboard_;
};
