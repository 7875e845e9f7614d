#pragma once

#include "ui/recording/RecordingTypes.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Texts, images and sizes of the recording window that follow from its state.
class RecordingFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Status image and word of the bottom bar.
    Q_INVOKABLE static QString statusIcon(RecordingState state);
    Q_INVOKABLE static QString statusText(RecordingState state);
    // "42%".
    Q_INVOKABLE static QString progressText(int progress);
    // Colour of the minimised window's status dot (transparent where it is not seen).
    Q_INVOKABLE static QColor dotColor(RecordingState state);

    // The final text's HTML with the interim text run on in grey at the end of its last
    // paragraph; the interim text is escaped and gets no Markdown formatting.
    Q_INVOKABLE static QString preresultHTML(const QString& resultText, const QString& preresultText);
    // The result's HTML.
    Q_INVOKABLE static QString resultHTML(const QString& resultText);
    // Height of the live chunk list: 150 per chunk, at most three chunks.
    Q_INVOKABLE static int realtimeHeight(int chunkCount);
    // Height of an HTML display: the measured height plus 40, at most 600 (200 minimised).
    Q_INVOKABLE static double htmlDisplayHeight(double measuredHeight, bool minimized);
    // Height of the mode switcher face: max(45 x modes, 80) + 20.
    Q_INVOKABLE static int modeSwitchHeight(int modeCount);
};
