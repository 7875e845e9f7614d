#pragma once

#include "models/ModelListModel.h"
#include "models/ModelManager.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The model manager and its lists as QML types: QML binds to them directly.
struct ModelManagerForeign {
    Q_GADGET
    QML_FOREIGN(ModelManager)
    QML_NAMED_ELEMENT(ModelManager)
    QML_UNCREATABLE("The application's model manager is given to the views.")
};

struct ModelListModelForeign {
    Q_GADGET
    QML_FOREIGN(ModelListModel)
    QML_NAMED_ELEMENT(ModelListModel)
    QML_UNCREATABLE("Model lists belong to the model manager.")
};
