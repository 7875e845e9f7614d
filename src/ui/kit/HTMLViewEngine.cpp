#include "ui/kit/HTMLViewEngine.h"

#include "core/Logging.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// Exported by Qt GUI for the web engine (the same hook QtWebEngine uses itself).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {
QOpenGLContext* ownContext = nullptr;

void releaseContext()
{
    if (qt_gl_global_share_context() == ownContext)
        qt_gl_set_global_share_context(nullptr);
    delete ownContext;
    ownContext = nullptr;
}
} // namespace

namespace HTMLViewEngine {

bool isPrepared()
{
    return qt_gl_global_share_context() != nullptr;
}

void prepare()
{
    if (isPrepared() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create())
        qCWarning(lcUi).noquote() << "No OpenGL context for the web engine: HTML views may stay empty";
    ownContext = context;
    qt_gl_set_global_share_context(context);
    // Qt Quick's OpenGL contexts share with the global one whenever it exists; the
    // sharing attribute itself can only be set before the application object.
    qAddPostRoutine(releaseContext);
}

} // namespace HTMLViewEngine
