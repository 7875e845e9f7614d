// Every window of the program, with its panes, sheets and pages, is opened as a user opens
// it and prints no QML warning. A process of its own: QML warns about some things (a type's
// enumerations) only the first time it meets them.
#include "ProgramManagers.h"
#include "UiTestSupport.h"

#include "app/DesktopWindows.h"

#include <QQmlProperty>
#include <QQuickView>
#include <gtest/gtest.h>

using namespace sayloft::app;

namespace {

// Depth-first search that tests the starting item itself before its children. It follows the
// visual tree, so it also reaches items created by a Loader.
QQuickItem* findIn(QQuickItem* from, const QString& name)
{
    // Accepting null lets a failed lookup be passed straight in; the caller then checks just the
    // final result.
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findIn(child, name))
            return found;
    return nullptr;
}

// Settings and modes are filled before the views are built over them. On destruction the order
// runs backwards: windows, then views, then the managers in the base class.
struct Program : uitest::ProgramManagers {
    std::unique_ptr<ConfigurationViews> views;
    // Closed before the views they show go.
    std::unique_ptr<DesktopWindows> owned = std::make_unique<DesktopWindows>();
    // Stays valid for the whole life of the struct because owned is not replaced.
    DesktopWindows& windows = *owned;
    Program()
    {
        testsupport::resetUserDefaults();
        settings.load();
        modes.loadTemplateModes();
        modes.createDefaultMode();
        modes.reloadModes();
        // A mode with everything its editor can show: activation chips, prompt examples.
        Mode mode = modes.modes().value(0);
        // This edits a local copy; the editor sees the values only after saveMode and the reload
        // below.
        mode.activationApps = {QStringLiteral("Editor")};
        mode.activationSites = {QStringLiteral("example.com")};
        mode.languageModelEnabled = true;
        mode.promptExamples = {PromptExample::make(QStringLiteral("hello there"), QStringLiteral("Hello there."))};
        modes.saveMode(mode);
        modes.reloadModes();
        // Built last, so the views start with the finished mode list.
        views = std::make_unique<ConfigurationViews>(windows, managers());
    }
};

} // namespace

// Walks through the windows in one run of the program, and each stage leaves the state the next
// one starts from. Fatal checks guard the objects later steps depend on; the warnings themselves
// are judged once, at the end.
TEST(WindowsLoad, EveryWindowPaneSheetAndPagePrintsNoQmlWarning)
{
    // Created before the program so that warnings printed while the first views load are caught
    // too.
    uitest::QmlWarnings warnings;
    QStringList seen;
    // Waits for bindings and loaders to run, then tags the collected lines with the action just
    // taken. Without the wait, a late warning would be blamed on the following step.
    const auto step = [&](const QString& what) {
        uitest::settle(150);
        for (const QString& line : warnings.taken())
            seen << what + QStringLiteral(": ") + line;
    };
    Program p;

    p.windows.openSettingsWindow();
    // The cast gives null for a missing window and for one of another type, so the next check
    // covers both.
    auto* settings = qobject_cast<QQuickView*>(p.windows.settingsWindow());
    ASSERT_TRUE(settings && settings->rootObject());
    QObject* sidebar = settings->rootObject()->property("sidebar").value<QObject*>();
    ASSERT_TRUE(sidebar);
    // Looked up afresh on each call because the loader replaces its item when the tab changes; a
    // pane pointer kept across a tab change could dangle.
    const auto pane = [&] {
        QQuickItem* loader = findIn(settings->contentItem(), QStringLiteral("paneLoader"));
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    };
    step(QStringLiteral("settings"));
    // The modes tab comes last, as the steps that follow work on its pane.
    for (const char* tab : {"models", "replacements", "vocabulary", "configuration", "audio", "about", "modes"}) {
        sidebar->setProperty("selectedTabID", QString::fromLatin1(tab));
        step(QStringLiteral("settings pane ") + QLatin1String(tab));
    }

    // The mode editor, its prompt page, and the way back.
    QObject* modesList = pane() ? pane()->property("viewModel").value<QObject*>() : nullptr;
    ASSERT_TRUE(modesList);
    const QList<Mode> modes = p.modes.modes();
    ASSERT_FALSE(modes.isEmpty());
    QMetaObject::invokeMethod(modesList, "select", Q_ARG(QString, modes.first().key));
    step(QStringLiteral("mode editor"));
    // A call by name that finds no such method does not stop the test; the missing editor item is
    // what would show it.
    QQuickItem* editorLoader = findIn(pane(), QStringLiteral("editorLoader"));
    ASSERT_TRUE(editorLoader);
    QQuickItem* editor = editorLoader->property("item").value<QQuickItem*>();
    ASSERT_TRUE(editor);
    QObject* editorModel = editor->property("viewModel").value<QObject*>();
    ASSERT_TRUE(editorModel);
    editorModel->setProperty("showPromptEditView", true);
    step(QStringLiteral("prompt page"));
    editorModel->setProperty("showPromptEditView", false);
    step(QStringLiteral("mode editor again"));
    QMetaObject::invokeMethod(editorModel, "nameChanged", Q_ARG(QString, QStringLiteral("Renamed")));
    step(QStringLiteral("mode editor saved"));
    // Its model link opens the AI Models pane; the add-model sheet there, on each provider.
    QMetaObject::invokeMethod(editorModel, "showModelsTab", Q_ARG(bool, false));
    step(QStringLiteral("models pane from the editor"));
    // The pane is now the models one, so its view model has to be fetched again.
    QObject* modelsPane = pane() ? pane()->property("viewModel").value<QObject*>() : nullptr;
    ASSERT_TRUE(modelsPane);
    modelsPane->setProperty("showCreateModel", true);
    step(QStringLiteral("add-model sheet"));
    if (QQuickItem* sheet = findIn(settings->contentItem(), QStringLiteral("modelCreateView"))) {
        QObject* sheetModel = sheet->property("viewModel").value<QObject*>();
        for (const char* provider : {"anthropic", "groq", "ollama", "openai"}) {
            sheetModel->setProperty("selectedProviderId", QString::fromLatin1(provider));
            step(QStringLiteral("add-model sheet on ") + QLatin1String(provider));
        }
    } else {
        // Not fatal, so the history and onboarding windows are still visited when the sheet is
        // missing.
        ADD_FAILURE() << "the add-model sheet did not open";
    }
    modelsPane->setProperty("showCreateModel", false);
    step(QStringLiteral("add-model sheet closed"));

    p.windows.openHistoryWindow();
    step(QStringLiteral("history"));

    p.windows.showOnboarding();
    auto* onboarding = qobject_cast<QQuickView*>(p.windows.onboardingWindow());
    ASSERT_TRUE(onboarding && onboarding->rootObject());
    QObject* flow = onboarding->rootObject()->property("flow").value<QObject*>();
    ASSERT_TRUE(flow);
    const int pages = flow->property("pageCount").toInt();
    // A missing pageCount property reads as 0, and the loop below would then pass without showing
    // a single page.
    EXPECT_GT(pages, 3);
    for (int page = 0; page < pages; ++page) {
        flow->setProperty("selectedTab", page);
        step(QStringLiteral("onboarding page %1").arg(page));
    }

    // Reporting at the end lists the warnings of all steps in one failure, each with the step it
    // came from.
    EXPECT_TRUE(seen.isEmpty()) << seen.join(u'\n').toStdString();
}
