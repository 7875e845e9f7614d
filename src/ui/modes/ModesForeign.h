/*
 * Makes four C++ classes known to QML under their own names, through separate structs that hold
 * nothing but the registration macros. QML can then use them as property types and reach their
 * exposed members, while trying to create one in QML fails with the text given here.
 */
#pragma once

#include "models/ModelManager.h"
#include "modes/ModeListModel.h"
#include "modes/ModeManager.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The managers the modes views bind to, as QML types (created in C++ only).
struct ModeManagerForeign {
    Q_GADGET
    QML_FOREIGN(ModeManager)
    QML_NAMED_ELEMENT(ModeManager)
    QML_UNCREATABLE("The mode manager is created by the application")
};

struct ModelManagerForeign {
    Q_GADGET
    QML_FOREIGN(ModelManager)
    QML_NAMED_ELEMENT(ModelManager)
    QML_UNCREATABLE("The model manager is created by the application")
};

struct ModeListModelForeign {
    Q_GADGET
    QML_FOREIGN(ModeListModel)
    QML_NAMED_ELEMENT(ModeListModel)
    QML_UNCREATABLE("Owned by the mode manager")
};

struct ModeTemplateListModelForeign {
    Q_GADGET
    QML_FOREIGN(ModeTemplateListModel)
    QML_NAMED_ELEMENT(ModeTemplateListModel)
    QML_UNCREATABLE("Owned by the mode manager")
};
