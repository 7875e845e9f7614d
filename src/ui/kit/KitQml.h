#pragma once

class QQmlEngine;

// Prepares a QML engine for the kit's module (Sayloft.Kit) and the modules built on it:
// import path of the compiled-in modules, the symbol and asset image providers.
namespace KitQml {
void prepareEngine(QQmlEngine& engine);
}
