/*
 * Derives what the detail column shows from the manager's selected recording, which most getters
 * read afresh through recording() instead of caching. Two paths react to a selection: the
 * manager's change signal runs selectionChanged, which refreshes audio, waveform and detail rows,
 * while the application-wide recordingSelected notification picks the display mode and reloads the
 * waveform. Playback time flows from the session to the waveform and position label, and seeks
 * flow back from the waveform to the session. Two small list models feed the mode pickers and the
 * detail cards, and a helper reveals folders over D-Bus.
 */
#include "ui/history/HistoryViewModel.h"

#include "context/ClipboardManager.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "engines/Language.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

int DisplayModeOptionsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(modes_.size());
}

QVariant DisplayModeOptionsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= modes_.size())
        return {};
    const DisplayMode mode = modes_.at(index.row());
    switch (role) {
    case ModeRole: return QVariant::fromValue(mode);
    case TitleRole: return HistoryDisplay::title(mode);
    case IconRole: return HistoryDisplay::icon(mode);
    case Qt::DisplayRole:
    case ShortTitleRole: return HistoryDisplay::shortTitle(mode);
    default: return {};
    }
}

QHash<int, QByteArray> DisplayModeOptionsModel::roleNames() const
{
    return {{ModeRole, "mode"}, {TitleRole, "title"}, {IconRole, "symbol"}, {ShortTitleRole, "shortTitle"}};
}

void DisplayModeOptionsModel::setModes(const QList<DisplayMode>& modes)
{
    // An equal list causes no reset, so attached views keep their items and state.
    if (modes == modes_)
        return;
    const int before = count();
    beginResetModel();
    modes_ = modes;
    endResetModel();
    // Swapping one mode for another resets the model without this signal, since the count stays at
    // 1. It follows endResetModel so that listeners read the new rows.
    if (before != count())
        emit countChanged();
}

int RecordingDetailsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant RecordingDetailsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size())
        return {};
    const HistoryDisplay::DetailRow& r = rows_.at(index.row());
    switch (role) {
    case SectionRole: return r.section;
    case Qt::DisplayRole:
    case LabelRole: return r.label;
    case ValueRole: return r.value;
    case DividerBeforeRole:
        // In the configuration card the label decides, whatever the row's position. Elsewhere the
        // row above decides: the first row of a section has no divider, the second has one.
        if (r.section == QLatin1String("Configuration"))
            return r.label != QLatin1String("Mode");
        return index.row() > 0 && rows_.at(index.row() - 1).section == r.section;
    default: return {};
    }
}

QHash<int, QByteArray> RecordingDetailsModel::roleNames() const
{
    return {{SectionRole, "section"}, {LabelRole, "label"}, {ValueRole, "value"}, {DividerBeforeRole, "dividerBefore"}};
}

void RecordingDetailsModel::setRows(QList<HistoryDisplay::DetailRow> rows)
{
    if (rows == rows_)
        return;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Returns without waiting for the file manager. The fallback therefore holds its own copy of the
// path, because the reply can arrive after the caller's string is gone.
void revealFolderInFileManager(const QString& folderPath)
{
    auto openFolder = [folderPath] {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath)))
            qCWarning(lcUi).noquote() << "Could not open the recording folder";
    };
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(folderPath).toString(QUrl::FullyEncoded)} << QString();
    // Without an answer within 3000 ms the call counts as an error and the folder is opened
    // instead. The watcher has no parent and deletes itself once the reply is handled.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, openFolder] {
        if (watcher->isError()) {
            qCInfo(lcUi).noquote() << "No file manager answered ShowItems:" << watcher->error().message();
            openFolder();
        }
        watcher->deleteLater();
    });
}

HistoryViewModel::HistoryViewModel(QObject* parent)
    : QObject(parent)
    , options_(new DisplayModeOptionsModel(this))
    , recordingDetails_(new RecordingDetailsModel(this))
    , configurationDetails_(new RecordingDetailsModel(this))
    , playback_(new HistoryPlayback(this))
    , waveform_(new WaveformModel(this))
    , revealer_(&revealFolderInFileManager)
    , clipboard_(&copyToClipboard)
{
    connect(&Notifications::hub(), &Notifications::recordingSelected, this, &HistoryViewModel::recordingSelected);
    connect(&Notifications::hub(), &Notifications::historyWindowClosed, this, &HistoryViewModel::stopPlayback);
    // The waveform has no clock of its own, so each change of the session's time is pushed to it.
    // The position label is computed from the same time and has to be announced here too.
    connect(playback_, &HistoryPlayback::playbackTimeChanged, this, [this] {
        waveform_->setPlaybackTime(playback_->playbackTime());
        emit positionLabelChanged();
    });
    // A seek on the waveform goes to the session first, and the drawn position follows when the
    // session's time changes.
    connect(waveform_, &WaveformModel::seekRequested, playback_, &HistoryPlayback::seekPlayback);
}

void HistoryViewModel::setHistoryManager(HistoryManager* manager)
{
    if (manager == manager_)
        return;
    // Both connections belong to the previous manager. Left in place, its selection changes would
    // go on refreshing this view.
    disconnect(selectedConnection_);
    disconnect(segmentsConnection_);
    manager_ = manager;
    if (manager_) {
        selectedConnection_
            = connect(manager_, &HistoryManager::selectedRecordingChanged, this, &HistoryViewModel::selectionChanged);
        segmentsConnection_ = connect(manager_, &HistoryManager::selectedRecordingSegmentsChanged, this,
                                      &HistoryViewModel::displayedTextChanged);
    }
    emit historyManagerChanged();
    // Called directly because the new manager may already have a selection, for which no change
    // signal would come.
    selectionChanged();
}

const Recording* HistoryViewModel::recording() const
{
    // Points into the manager's optional, so the result is valid only while that selection stands.
    // Fetch it again after anything that may change the selection.
    return manager_ && manager_->selectedRecording() ? &*manager_->selectedRecording() : nullptr;
}

void HistoryViewModel::selectionChanged()
{
    const Recording* r = recording();
    if (r) {
        playback_->setAudioPath(r->audioPath); // a new audio location stops playback
        // Takes the length from the metadata along with the path.
        waveform_->setRecording(r->audioPath, r->metadata.duration);
        // One call produces the rows of both cards, which are then split by section name. The
        // callback turns a language code into its name. A row with any other section name would
        // appear in neither card.
        const auto rows = HistoryDisplay::detailRows(*r, [](const QString& code) { return Language::find(code).name; });
        QList<HistoryDisplay::DetailRow> recordingRows, configurationRows;
        for (const auto& row : rows) {
            if (row.section == QLatin1String("Recording"))
                recordingRows.append(row);
            else if (row.section == QLatin1String("Configuration"))
                configurationRows.append(row);
        }
        recordingDetails_->setRows(recordingRows);
        configurationDetails_->setRows(configurationRows);
    } else {
        recordingDetails_->setRows({});
        configurationDetails_->setRows({});
    }
    // Sent after the models and the session are updated, so bindings see one consistent recording.
    // The sidebar page is included because it depends on the recording's metadata as well as on
    // the chosen state.
    emit recordingChanged();
    emit displayedTextChanged();
    emit sidebarPageChanged();
}

void HistoryViewModel::recordingSelected()
{
    // Mode and options are settled before the waveform is reloaded. The selection is then read
    // again, since there may be none.
    handleRecordingSelected();
    if (recording())
        waveform_->reload(recording()->audioPath);
}

void HistoryViewModel::reloadWaveformFromSelection()
{
    if (const Recording* r = recording())
        waveform_->reload(r->audioPath);
}

bool HistoryViewModel::hasRecording() const
{
    return recording() != nullptr;
}

bool HistoryViewModel::showsPrompt() const
{
    return recording() && HistoryDisplay::hasAiResult(recording()->metadata);
}

QString HistoryViewModel::prompt() const
{
    return recording() ? recording()->metadata.prompt : QString();
}

QString HistoryViewModel::title() const
{
    return recording() ? recording()->datetimeISOString : QString();
}

QString HistoryViewModel::folderPath() const
{
    return recording() ? recording()->folderPath : QString();
}

QString HistoryViewModel::durationLabel() const
{
    // No recording counts as a duration of 0, so the label still has a clock value.
    return formatClock(recording() ? recording()->metadata.duration : 0);
}

QString HistoryViewModel::positionLabel() const
{
    return HistoryDisplay::positionLabel(playback_->playbackTime());
}

void HistoryViewModel::setDisplayMode(DisplayMode mode)
{
    if (mode == displayMode_)
        return;
    displayMode_ = mode;
    emit displayModeChanged();
    // The text is computed from the mode on demand, so a mode change has to announce it as well.
    emit displayedTextChanged();
}

bool HistoryViewModel::displayModeSwitchDisabled() const
{
    // No selection also disables the switch, as there is nothing to switch between.
    return !recording() || HistoryDisplay::switchDisabled(recording()->metadata);
}

bool HistoryViewModel::selectedRecordingHasSpeakers() const
{
    return recording() && HistoryDisplay::hasSpeakers(recording()->metadata);
}

QString HistoryViewModel::displayedText() const
{
    if (!recording())
        return {};
    // Segments come from the manager, not from the recording's metadata. Their own change signal
    // is connected to displayedTextChanged, so text that depends on them refreshes when they
    // change later.
    return HistoryDisplay::displayedText(displayMode_, recording()->metadata, manager_->selectedRecordingSegments());
}

QString HistoryViewModel::speakersText() const
{
    if (!recording())
        return {};
    return HistoryDisplay::speakersText(manager_->selectedRecordingSegments(), recording()->metadata.speakers);
}

void HistoryViewModel::setShowDetailSidebar(bool show)
{
    if (show == showDetailSidebar_)
        return;
    showDetailSidebar_ = show;
    emit showDetailSidebarChanged();
}

void HistoryViewModel::setDetailSidebarState(SidebarState state)
{
    if (state == sidebarState_)
        return;
    sidebarState_ = state;
    emit detailSidebarStateChanged();
    // sidebarShowsSpeakers combines this state with the metadata, so its signal must follow both a
    // state change and a selection change.
    emit sidebarPageChanged();
}

bool HistoryViewModel::sidebarShowsSpeakers() const
{
    return recording() && HistoryDisplay::sidebarShowsSpeakers(sidebarState_, recording()->metadata);
}

void HistoryViewModel::handleRecordingSelected()
{
    const Recording* r = recording();
    if (!r)
        return;
    const DisplayMode mode = HistoryDisplay::initialMode(r->metadata);
    setDisplayMode(mode);
    // Other modes leave the sidebar on the page it had.
    if (mode == DisplayMode::Voice)
        setDetailSidebarState(SidebarState::Detail);
    updateDisplayModeSwitchOptions();
}

void HistoryViewModel::updateDisplayModeSwitchOptions()
{
    // Without a recording the previous options stay in place.
    if (const Recording* r = recording())
        options_->setModes(HistoryDisplay::modeOptions(r->metadata));
}

void HistoryViewModel::copyFromToolbar()
{
    showCopied_ = true;
    emit showCopiedToClipboardChanged();
    // Passing this as context cancels the callback if the view model is destroyed before the delay
    // ends.
    QTimer::singleShot(copiedMs_, this, [this] {
        showCopied_ = false;
        emit showCopiedToClipboardChanged();
    });
    copyFromPlayerBar();
}

void HistoryViewModel::copyFromPlayerBar()
{
    // Copies the text of the current display mode, so switching the mode changes what is copied.
    if (clipboard_)
        clipboard_(displayedText());
}

void HistoryViewModel::showInFileManager()
{
    if (recording() && revealer_)
        revealer_(recording()->folderPath);
}

void HistoryViewModel::openSpeakersSidebar()
{
    // A recording without segments in its metadata leaves the sidebar as it was, open or closed.
    if (!recording() || recording()->metadata.segments.isEmpty())
        return;
    setShowDetailSidebar(true);
    setDetailSidebarState(SidebarState::Speakers);
}

bool HistoryViewModel::isSegmentActive(double start, double end) const
{
    // The bounds are narrowed to float because startPlayback takes a float too. A start of 1.3 is
    // requested as about 1.29999995, which would lie just before a double bound of 1.3 and leave
    // the segment inactive.
    return HistoryDisplay::isSegmentActive(playback_->playbackTime(), float(start), float(end));
}
