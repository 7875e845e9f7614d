#pragma once

#include "history/HistoryManager.h"
#include "history/RecordingFilterModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The history list's view state: the search over the loaded recordings, the one full
// load that the last loaded row starts, and the row actions.
class HistoryListViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HistoryManager* historyManager READ historyManager WRITE setHistoryManager NOTIFY historyManagerChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY isLoadingMoreChanged)
    Q_PROPERTY(RecordingFilterModel* recordings READ recordings CONSTANT)
    // "%lld recordings" once everything is loaded and there are more than 50; else empty.
    Q_PROPERTY(QString countLine READ countLine NOTIFY countLineChanged)
    Q_PROPERTY(bool processAgainEnabled READ processAgainEnabled NOTIFY processAgainEnabledChanged)
public:
    explicit HistoryListViewModel(QObject* parent = nullptr);

    HistoryManager* historyManager() const { return manager_; }
    void setHistoryManager(HistoryManager* manager);
    QString searchText() const { return filter_->searchText(); }
    // Also ends the spinner, whether or not a load runs.
    void setSearchText(const QString& text);
    bool isLoadingMore() const { return isLoadingMore_; }
    RecordingFilterModel* recordings() const { return filter_; }
    QString countLine() const;
    bool processAgainEnabled() const;
    int fullLoads() const { return fullLoads_; }

    // A shown row came into view: the last loaded recording starts the full load.
    Q_INVOKABLE void rowAppeared(int row);
    Q_INVOKABLE void loadMore();
    // A click, by shown row.
    Q_INVOKABLE void click(int row, bool extend);
    // The row menu's actions, on the recording the menu was opened on, so that a list
    // that changes while it is open never hands them a neighbour: found by its id (text
    // form), or by its folder when a reload gave it a new id. One no longer listed is
    // left alone.
    Q_INVOKABLE void processAgain(const QString& recordingID, const QString& folderPath);
    Q_INVOKABLE void deleteRecording(const QString& recordingID, const QString& folderPath);

signals:
    void historyManagerChanged();
    void searchTextChanged();
    void isLoadingMoreChanged();
    void countLineChanged();
    void processAgainEnabledChanged();

private:
    void setLoadingMore(bool loading);
    const Recording* recordingAt(int row) const;
    const Recording* recordingWithID(const QString& recordingID, const QString& folderPath) const;

    QPointer<HistoryManager> manager_;
    RecordingFilterModel* filter_;
    bool isLoadingMore_ = false;
    int fullLoads_ = 0;
    QList<QMetaObject::Connection> connections_;
};
