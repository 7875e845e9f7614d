// The read of a subtree at once against a peer of the test's making on the session's
// accessibility bus: its cache (either layout of GetItems) answers the roles, names,
// states and children, else it is asked element by element; either way the subtree is
// the same. Runs under the headless session (an accessibility bus).
#include "platform/accessibility/AtspiBulkRead.h"
#include "support/TestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <atspi/atspi-constants.h>
#include <future>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct ObjectRef {
    QString bus;
    QDBusObjectPath path;
};
// The order written here is the wire type (so): bus name first, then object path.
QDBusArgument& operator<<(QDBusArgument& a, const ObjectRef& r)
{
    a.beginStructure();
    a << r.bus << r.path;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ObjectRef& r)
{
    a.beginStructure();
    a >> r.bus >> r.path;
    a.endStructure();
    return a;
}

// One object of the cache, in the layout a((so)(so)(so)iiassusau) ...
struct CacheItem {
    ObjectRef self, app, parent;
    int index = 0, childCount = 0;
    QStringList interfaces;
    QString name;
    uint role = 0;
    QString description;
    QList<uint> states;
};
// ... and in the older a((so)(so)(so)a(so)assusau).
struct OlderCacheItem {
    ObjectRef self, app, parent;
    QList<ObjectRef> children;
    QStringList interfaces;
    QString name;
    uint role = 0;
    QString description;
    QList<uint> states;
};
// The fields must go out in the order of the signature, not of convenience: a reader takes them by
// position. The two ints after the three references are the index in the parent and the child
// count.
QDBusArgument& operator<<(QDBusArgument& a, const CacheItem& i)
{
    a.beginStructure();
    a << i.self << i.app << i.parent << i.index << i.childCount << i.interfaces << i.name << i.role << i.description
      << i.states;
    a.endStructure();
    return a;
}
// Reads nothing, as the peer only sends these items. The operator is there because
// qDBusRegisterMetaType needs both directions to compile.
const QDBusArgument& operator>>(const QDBusArgument& a, CacheItem&)
{
    return a;
}
// The same order as the newer layout, except that a list of references to the children stands
// where that one has two ints.
QDBusArgument& operator<<(QDBusArgument& a, const OlderCacheItem& i)
{
    a.beginStructure();
    a << i.self << i.app << i.parent << i.children << i.interfaces << i.name << i.role << i.description << i.states;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, OlderCacheItem&)
{
    return a;
}

struct ActionInfo {
    QString name, description, keys;
};
// Three strings in one structure, the (sss) that GetActions answers with a list of.
QDBusArgument& operator<<(QDBusArgument& a, const ActionInfo& i)
{
    a.beginStructure();
    a << i.name << i.description << i.keys;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ActionInfo&)
{
    return a;
}

} // namespace

// The macro specialises a template of Qt's, so it must stand at global scope; the unnamed
// namespace is closed for it and opened again below. QVariant::fromValue in the peer relies on
// these declarations.
Q_DECLARE_METATYPE(ActionInfo)
Q_DECLARE_METATYPE(ObjectRef)
Q_DECLARE_METATYPE(CacheItem)
Q_DECLARE_METATYPE(OlderCacheItem)

namespace {

// How the peer answers GetItems: a full list in one of the two layouts, or a list with no items,
// which leaves the reader to ask each element.
enum class Cache { newer, older, empty };

// A window holding a label and a button, served at /org/a11y/atspi/accessible/...
class Peer : public QDBusVirtualObject {
public:
    // Elements refer to each other by their index in elements_, so inserting one in the middle
    // shifts the parents of those after it. The interfaces listed decide whether GetText is
    // answered.
    struct Element {
        QString path;
        int parent; // index, -1 for the window
        uint role;
        QString name;
        QRect extents;
        QStringList interfaces;
        QString text;
        QStringList actions;
    };

    // The window comes first and so has index 0, which the label and the button give as their
    // parent. Only the label has the Text interface and only the button has an action, so the two
    // differ in what may be asked of them.
    Peer(QDBusConnection bus, Cache cache)
        : bus_(bus)
        , cache_(cache)
    {
        const QStringList base{"org.a11y.atspi.Accessible", "org.a11y.atspi.Component"};
        elements_ = {
            {"/org/a11y/atspi/accessible/1", -1, ATSPI_ROLE_FRAME, "Lunch planner", {0, 0, 400, 300}, base, {}, {}},
            {"/org/a11y/atspi/accessible/2",
             0,
             ATSPI_ROLE_LABEL,
             "Lunch with Priya Raman",
             {10, 10, 200, 20},
             base + QStringList{"org.a11y.atspi.Text"},
             "Lunch with Priya Raman",
             {}},
            {"/org/a11y/atspi/accessible/3",
             0,
             ATSPI_ROLE_PUSH_BUTTON,
             "Send",
             {10, 40, 80, 24},
             base + QStringList{"org.a11y.atspi.Action"},
             {},
             {"click"}},
        };
    }

    // A window of groups of labels instead: "Row r of group g".
    void serveGroups(int groups, int rows)
    {
        // Replaces the elements made by the constructor, so it has to be called before the read
        // that should see them.
        const QStringList base{"org.a11y.atspi.Accessible", "org.a11y.atspi.Component"};
        elements_ = {{"/org/a11y/atspi/accessible/1", -1, ATSPI_ROLE_FRAME, "Rows", {0, 0, 400, 300}, base, {}, {}}};
        for (int g = 0; g < groups; ++g) {
            // Taken before the group is added, so it is the index the group is about to get, for
            // its rows to name as parent. With 4 rows to a group, group 0 is at 1 and its rows at
            // 2 to 5, and group 1 is at 6.
            const int group = int(elements_.size());
            elements_.push_back({QStringLiteral("/org/a11y/atspi/accessible/g%1").arg(g),
                                 0,
                                 ATSPI_ROLE_PANEL,
                                 QString(),
                                 {0, 0, 400, 300},
                                 base,
                                 {},
                                 {}});
            for (int r = 0; r < rows; ++r) {
                const QString text = QStringLiteral("Row %1 of group %2").arg(r).arg(g);
                elements_.push_back({QStringLiteral("/org/a11y/atspi/accessible/g%1r%2").arg(g).arg(r),
                                     group,
                                     ATSPI_ROLE_LABEL,
                                     text,
                                     {10, 10, 200, 20},
                                     base + QStringList{"org.a11y.atspi.Text"},
                                     text,
                                     {}});
            }
        }
    }

    QString introspect(const QString&) const override { return {}; }

    // Answers the calls for every path below the registered one, choosing by member name alone;
    // the interface of the call is not looked at. Each call gets a reply, an error where nothing
    // fits, so that the reader is not left waiting for its timeout.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override
    {
        // Counted before anything is decided, so calls that end in an error count as well.
        ++asked[m.member()];
        const int i = indexOf(m.path());
        QDBusMessage reply;
        // Comes before the test for an unknown path, because GetItems is answered for a path that
        // belongs to no element. The branches after that test may use i as an index.
        if (m.member() == "GetItems")
            reply = cacheReply(m);
        else if (i < 0)
            reply = m.createErrorReply("org.freedesktop.DBus.Error.UnknownObject", "no such object");
        else if (m.member() == "GetRole")
            reply = m.createReply(QVariant::fromValue(elements_[i].role));
        else if (m.member() == "GetState")
            reply = m.createReply(QVariant::fromValue(states()));
        else if (m.member() == "GetInterfaces")
            reply = m.createReply(elements_[i].interfaces);
        else if (m.member() == "GetChildren")
            reply = m.createReply(QVariant::fromValue(children(i)));
        else if (m.member() == "Get" && m.arguments().value(1) == "Name")
            reply = m.createReply(QVariant::fromValue(QDBusVariant(elements_[i].name)));
        else if (m.member() == "Get" && m.arguments().value(1) == "Description")
            reply = m.createReply(QVariant::fromValue(QDBusVariant(QString())));
        else if (m.member() == "GetExtents") {
            // The rectangle goes out as one structure of four ints, (iiii), built by hand because
            // QRect has no such form on the bus.
            const QRect r = elements_[i].extents;
            QDBusArgument rect;
            rect.beginStructure();
            rect << r.x() << r.y() << r.width() << r.height();
            rect.endStructure();
            reply = m.createReply(QVariant::fromValue(rect));
        } else if (m.member() == "GetText" && elements_[i].interfaces.contains("org.a11y.atspi.Text"))
            reply = m.createReply(elements_[i].text);
        else if (m.member() == "GetActions") {
            // a(sss): a localised name, a description and a key binding per action.
            QList<ActionInfo> actions;
            // The localised name differs from the one GetName gives on purpose of the check:
            // "Localised click" here, "click" there. The test expects "click", so a read that took
            // its names from this list would fail it.
            for (const QString& action : elements_[i].actions)
                actions << ActionInfo{"Localised " + action, QString(), QString()};
            reply = m.createReply(QVariant::fromValue(actions));
        } else if (m.member() == "GetName")
            reply = m.createReply(elements_[i].actions.value(m.arguments().value(0).toInt()));
        else
            reply = m.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
        connection.send(reply);
        return true;
    }

    // Calls by member name, over all elements together. Reading a name never asked through []
    // gives 0, so tests may compare it directly. Property reads share the one entry "Get".
    std::map<QString, int> asked;

private:
    int indexOf(const QString& path) const
    {
        for (int i = 0; i < int(elements_.size()); ++i)
            if (elements_[size_t(i)].path == path)
                return i;
        return -1;
    }
    // AT-SPI sends states as two 32-bit words, with state number s at bit s of the first word when
    // s is below 32. The four states here all are, so the second word stays 0.
    static QList<uint> states()
    {
        uint word = 0;
        for (int s : {ATSPI_STATE_ENABLED, ATSPI_STATE_SENSITIVE, ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE})
            word |= 1u << s;
        return {word, 0};
    }
    // A negative index stands for the application's root, which is both the app of each cached
    // item and the parent of the window. The root is no element of elements_, so asking it by path
    // gives UnknownObject.
    ObjectRef ref(int i) const
    {
        if (i < 0)
            return {bus_.baseService(), QDBusObjectPath("/org/a11y/atspi/accessible/root")};
        return {bus_.baseService(), QDBusObjectPath(elements_[size_t(i)].path)};
    }
    // The order of elements_ is the order of the children, so whatever is added later is a later
    // child of its parent.
    QList<ObjectRef> children(int parent) const
    {
        QList<ObjectRef> out;
        for (int i = 0; i < int(elements_.size()); ++i)
            if (elements_[size_t(i)].parent == parent)
                out << ref(i);
        return out;
    }
    QDBusMessage cacheReply(const QDBusMessage& m) const
    {
        if (cache_ == Cache::newer) {
            QList<CacheItem> items;
            for (int i = int(elements_.size()) - 1; i >= 0; --i) { // in no particular order
                const Element& e = elements_[size_t(i)];
                // Items go out last first, but the index rises with i, so siblings can still be
                // put in order: the label at 1 sends 0 and the button at 2 sends 1. The window
                // would get -1 by that rule and sends 0.
                items << CacheItem{ref(i),       ref(-1), ref(e.parent), i == 0 ? 0 : i - 1, int(children(i).size()),
                                   e.interfaces, e.name,  e.role,        QString(),          states()};
            }
            return m.createReply(QVariant::fromValue(items));
        }
        // Serves two cases: the older layout filled from elements_, and the empty cache, which
        // skips the loop and sends a valid list of no items rather than an error.
        QList<OlderCacheItem> items;
        if (cache_ == Cache::older)
            for (int i = 0; i < int(elements_.size()); ++i) {
                const Element& e = elements_[size_t(i)];
                items << OlderCacheItem{ref(i), ref(-1), ref(e.parent), children(i), e.interfaces,
                                        e.name, e.role,  QString(),     states()};
            }
        return m.createReply(QVariant::fromValue(items));
    }

    QDBusConnection bus_;
    Cache cache_;
    std::vector<Element> elements_;
};

// Puts each element on one line, so that two reads can be compared as text. What was not answered
// shows as "-", or -1 in a frame, while an empty list of actions shows as nothing after
// "actions=". The frame is width and height only, without the position.
QString describe(const BulkReadResult& read)
{
    QStringList out;
    for (const auto& e : read.elements) {
        const AccessibleSnapshot& s = e.snapshot;
        out << QStringLiteral("%1 parent=%2 %3 name=%4 text=%5 actions=%6 showing=%7 frame=%8,%9")
                   .arg(e.path, QString::number(s.parent), s.role.role, s.name.value_or("-"), s.text.value_or("-"),
                        s.actions ? s.actions->join(',') : QStringLiteral("-"))
                   .arg(s.states.has(AccessibleState::showing))
                   .arg(s.extents ? s.extents->width() : -1)
                   .arg(s.extents ? s.extents->height() : -1);
    }
    return out.join('\n');
}

class BulkReadTest : public ::testing::TestWithParam<Cache> {
protected:
    // The types must be registered before the peer sends its first reply, as D-Bus can't marshal
    // them otherwise. The accessibility bus is a bus of its own, whose address is asked for on the
    // session bus.
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
        qDBusRegisterMetaType<ActionInfo>();
        qDBusRegisterMetaType<QList<ActionInfo>>();
        qDBusRegisterMetaType<ObjectRef>();
        qDBusRegisterMetaType<QList<ObjectRef>>();
        qDBusRegisterMetaType<CacheItem>();
        qDBusRegisterMetaType<QList<CacheItem>>();
        qDBusRegisterMetaType<OlderCacheItem>();
        qDBusRegisterMetaType<QList<OlderCacheItem>>();
        const QDBusReply<QString> address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
        ASSERT_TRUE(address.isValid()) << "no accessibility bus";
        // A named connection of the test's own, so the peer has its own unique bus name to be read
        // by, and TearDown can close it by the name used here.
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address.value(), "bulk-read-peer"));
        ASSERT_TRUE(bus->isConnected());
        peer = std::make_unique<Peer>(*bus, GetParam());
        // SubPath gives the one peer object all paths below /org/a11y/atspi, the elements' as well
        // as the cache's.
        ASSERT_TRUE(bus->registerVirtualObject("/org/a11y/atspi", peer.get(), QDBusConnection::SubPath));
    }
    void TearDown() override
    {
        // SetUp may have stopped before there was a connection. The peer is unregistered while it
        // still exists; the members are destroyed only after this.
        if (bus)
            bus->unregisterObject("/org/a11y/atspi");
        QDBusConnection::disconnectFromBus("bulk-read-peer");
    }
    // The peer answers on this thread: the read runs on another.
    std::optional<BulkReadResult> read(const SubtreeRequest& request = {})
    {
        // The request is copied into the task, so it doesn't depend on the caller's argument while
        // the other thread runs.
        auto future = std::async(std::launch::async, [this, request] {
            return readSubtreeInBulk(bus->baseService(), "/org/a11y/atspi/accessible/1", request);
        });
        // Polling with no wait leaves this thread free to answer; going straight to get() would
        // block it while the read needs its replies. After 20 seconds the test is marked as
        // failed, but get() still waits for the read to end.
        EXPECT_TRUE(testsupport::waitFor([&] { return future.wait_for(0s) == std::future_status::ready; }, 20s));
        return future.get();
    }

    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<Peer> peer;
};

TEST_P(BulkReadTest, TheSubtreeIsTheSameWhereverItsAnswersComeFrom)
{
    // One expected text serves all three caches. The window and the button have no Text interface
    // and show "text=-".
    const auto result = read();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->cut);
    EXPECT_EQ(describe(*result).toStdString(),
              "/org/a11y/atspi/accessible/1 parent=-1 AXWindow name=Lunch planner text=- actions= showing=1 "
              "frame=400,300\n"
              "/org/a11y/atspi/accessible/2 parent=0 AXStaticText name=Lunch with Priya Raman text=Lunch with Priya "
              "Raman actions= showing=1 frame=200,20\n"
              "/org/a11y/atspi/accessible/3 parent=0 AXButton name=Send text=- actions=click showing=1 frame=80,24");
    EXPECT_EQ(peer->asked["GetItems"], 1);
    // Where the cache answered, nothing it holds is asked again.
    const int perElement = GetParam() == Cache::empty ? 3 : 0;
    for (const char* question : {"GetRole", "GetState", "GetChildren", "GetInterfaces"})
        EXPECT_EQ(peer->asked[question], perElement) << question;
    // Neither layout has room for a frame, so extents are asked of every element whatever the
    // cache holds.
    EXPECT_EQ(peer->asked["GetExtents"], 3);
}

// A read cut short has some of every part of the window: the first rows of every group,
// not every row of the first groups.
TEST_P(BulkReadTest, AReadCutShortHoldsSomeOfEveryGroup)
{
    // Makes 16 elements: the window, 3 groups and 3 times 4 rows.
    peer->serveGroups(3, 4);
    SubtreeRequest request;
    struct Case {
        int maxCount;
        const char* rowsRead;
    };
    // The limit counts the window and the groups too. Of 7 elements, 1 + 3 are taken by those,
    // leaving 3 rows, one to a group. Of 9, two more rows are left, which go to groups 0 and 1.
    // 100 is more than the 16 there are, so nothing is cut and all 12 rows come.
    for (const Case& c :
         {Case{7, "Row 0 of group 0|Row 0 of group 1|Row 0 of group 2"},
          Case{9, "Row 0 of group 0|Row 0 of group 1|Row 0 of group 2|Row 1 of group 0|Row 1 of group 1"},
          Case{100, nullptr}}) {
        request.maxCount = c.maxCount;
        const auto result = read(request);
        ASSERT_TRUE(result.has_value());
        QStringList rows;
        for (const auto& e : result->elements)
            if (e.snapshot.role.role == QLatin1String("AXStaticText"))
                rows << e.snapshot.text.value_or("-");
        if (c.rowsRead) {
            EXPECT_TRUE(result->cut) << c.maxCount;
            EXPECT_EQ(rows.join('|').toStdString(), c.rowsRead) << c.maxCount;
        } else {
            EXPECT_FALSE(result->cut);
            EXPECT_EQ(rows.size(), 12);
        }
        // Each group's rows in their order, below their own group.
        for (const auto& e : result->elements) {
            if (e.snapshot.role.role != QLatin1String("AXStaticText"))
                continue;
            // The parent is an index into the elements of this result, not into the peer's list,
            // so it has to hold in a cut read as well. The window, whose parent is -1, was skipped
            // above.
            const auto& parent = result->elements[size_t(e.snapshot.parent)];
            EXPECT_TRUE(e.path.startsWith(parent.path)) << e.path.toStdString();
            // Row 2 of group 1 has the path of its group, ending in g1, followed by "r2", so its
            // index in the parent must be 2.
            EXPECT_EQ(e.path, QStringLiteral("%1r%2").arg(parent.path).arg(e.indexInParent));
        }
    }
}

// Runs every test of the suite once for each cache, with a new peer and connection each time.
INSTANTIATE_TEST_SUITE_P(Caches, BulkReadTest, ::testing::Values(Cache::newer, Cache::older, Cache::empty));

} // namespace
