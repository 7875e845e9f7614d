#pragma once

#include "core/ServiceLocator.h"

#include <QByteArray>
#include <QClipboard>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QMimeData;

// Everything the clipboard held at one moment: every format with its bytes.
struct ClipboardSnapshot {
    QList<std::pair<QString, QByteArray>> formats;
    bool isEmpty() const { return formats.isEmpty(); }
};

// The desktop clipboard. Main thread only.
// current() gives the process-wide clipboard (Qt's unless a test installed another).
class Clipboard : public QObject, public ServiceLocator<Clipboard> {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString text() = 0; // empty when it holds no plain text
    virtual bool setText(const QString&) = 0;
    // The primary selection (what a middle click or Shift+Insert pastes in X terminals).
    virtual QString primaryText() = 0;
    virtual bool setPrimaryText(const QString&) = 0;
    virtual ClipboardSnapshot save() = 0;
    virtual bool restore(const ClipboardSnapshot& snapshot) = 0;
    // Every format of the primary selection, and putting them back; an empty snapshot
    // clears it.
    virtual ClipboardSnapshot savePrimary() = 0;
    virtual bool restorePrimary(const ClipboardSnapshot& snapshot) = 0;
    // Whether the primary selection is still this program's (no one selected since).
    virtual bool ownsPrimary() = 0;
    // Counts changes made by other programs; the program's own writes do not count.
    virtual qint64 changeCount() = 0;

signals:
    // Another program changed the clipboard.
    void changedExternally();

private:
    friend ServiceLocator<Clipboard>;
    static Clipboard& standard(); // Qt's clipboard
};

// QClipboard (the X11 CLIPBOARD selection under xcb). Under xcb a write is taken only when
// the X server names this program the selection's owner afterwards; one the server refused
// is tried once more with a fresh server time.
class QtClipboard : public Clipboard {
    Q_OBJECT
public:
    explicit QtClipboard(QObject* parent = nullptr);
    QString text() override;
    bool setText(const QString& text) override;
    QString primaryText() override;
    bool setPrimaryText(const QString& text) override;
    ClipboardSnapshot save() override;
    bool restore(const ClipboardSnapshot& snapshot) override;
    ClipboardSnapshot savePrimary() override;
    bool restorePrimary(const ClipboardSnapshot& snapshot) override;
    bool ownsPrimary() override;
    qint64 changeCount() override { return count_; }
    // Off, a refused write is told at once (for tests of the refusal itself).
    void setRetryRefusedWrites(bool retry) { retryRefusedWrites_ = retry; }

private:
    void onChanged();
    // Puts what data makes on the selection of mode, or clears it when data is empty.
    bool write(QClipboard::Mode mode, const std::function<QMimeData*()>& data);
    qint64 count_ = 0;
    int writing_ = 0;
    bool retryRefusedWrites_ = true;
};

class FakeClipboard : public Clipboard {
    Q_OBJECT
public:
    using Clipboard::Clipboard;
    QString text() override;
    bool setText(const QString& text) override;
    QString primaryText() override { return primary; }
    bool setPrimaryText(const QString& text) override
    {
        if (refuseWrites)
            return false;
        primary = text;
        return true;
    }
    ClipboardSnapshot save() override { return content; }
    bool restore(const ClipboardSnapshot& snapshot) override
    {
        if (refuseWrites)
            return false;
        content = snapshot;
        return true;
    }
    ClipboardSnapshot savePrimary() override
    {
        if (primary.isEmpty())
            return {};
        return {{{QStringLiteral("text/plain"), primary.toUtf8()}}};
    }
    bool restorePrimary(const ClipboardSnapshot& snapshot) override
    {
        primary.clear();
        for (const auto& [format, bytes] : snapshot.formats)
            if (format == QLatin1String("text/plain"))
                primary = QString::fromUtf8(bytes);
        return true;
    }
    bool ownsPrimary() override { return true; }
    qint64 changeCount() override { return count; }
    // Another program copies.
    void copyExternally(const ClipboardSnapshot& snapshot);
    void copyTextExternally(const QString& text);

    ClipboardSnapshot content;
    QString primary;
    qint64 count = 0;
    bool refuseWrites = false;
};
