#pragma once

#include "history/HistoryManager.h"
#include "history/HistorySegmentModel.h"
#include "history/RecordingFilterModel.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The history subsystem's types as QML types of Sayloft.History, so that the views
// declare them as typed required properties.
struct HistoryManagerForeign {
    Q_GADGET
    QML_FOREIGN(HistoryManager)
    QML_NAMED_ELEMENT(HistoryManager)
    QML_UNCREATABLE("The application's history manager")
};

struct HistorySegmentModelForeign {
    Q_GADGET
    QML_FOREIGN(HistorySegmentModel)
    QML_NAMED_ELEMENT(HistorySegmentModel)
    QML_UNCREATABLE("Owned by the history manager")
};

struct RecordingSpeakerModelForeign {
    Q_GADGET
    QML_FOREIGN(RecordingSpeakerModel)
    QML_NAMED_ELEMENT(RecordingSpeakerModel)
    QML_UNCREATABLE("Owned by the history manager")
};

struct RecordingFilterModelForeign {
    Q_GADGET
    QML_FOREIGN(RecordingFilterModel)
    QML_NAMED_ELEMENT(RecordingFilterModel)
    QML_UNCREATABLE("Owned by the list view model")
};
