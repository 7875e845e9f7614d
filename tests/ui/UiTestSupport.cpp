#include "UiTestSupport.h"

#include "support/TestSupport.h"
#include "ui/recording/RecordingQml.h"

#include <QQmlComponent>
#include <gtest/gtest.h>

namespace uitest {

std::unique_ptr<QQmlEngine> makeEngine()
{
    auto engine = std::make_unique<QQmlEngine>();
    RecordingQml::prepareEngine(*engine);
    return engine;
}

std::unique_ptr<QQuickView> showQml(QQmlEngine& engine, const QByteArray& qml, const QVariantMap& properties)
{
    auto view = std::make_unique<QQuickView>(&engine, nullptr);
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/inline/Test.qml")));
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return view;
    }
    QObject* object = component.createWithInitialProperties(properties);
    if (!object) {
        ADD_FAILURE() << component.errorString().toStdString();
        return view;
    }
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        ADD_FAILURE() << "root is not an item";
        return view;
    }
    view->setContent(QUrl(), nullptr, item);
    view->show();
    settle();
    return view;
}

QQuickItem* findItem(QQuickItem* root, const QString& objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    return root->findChild<QQuickItem*>(objectName);
}

void settle(int ms)
{
    testsupport::spin(std::chrono::milliseconds(ms));
}

} // namespace uitest

namespace uitest {

RecordingFixture::RecordingFixture(int modeCount)
{
    const QList<ModeSummary> all{
        {QStringLiteral("a-notes"), QStringLiteral("Notes"), false, QStringLiteral("small"), true, false},
        {QStringLiteral("b-mail"), QStringLiteral("Email"), false, QStringLiteral("small"), false, false},
        {QStringLiteral("c-chat"), QStringLiteral("Chat"), true, QStringLiteral("qz-deepgram-nova-2"), false, true},
        {QStringLiteral("d-code"), QStringLiteral("Code"), false, QStringLiteral("small"), false, false},
    };
    modes.setModes(all.mid(0, modeCount));
    if (modeCount > 0)
        modes.setActiveModeKey(all.first().key);
    controller.onToggle = [this] { ++toggles; };
    controller.onCancel = [this] { ++cancels; };
}

} // namespace uitest
