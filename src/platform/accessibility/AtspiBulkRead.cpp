#include "platform/accessibility/AtspiBulkRead.h"

#include "platform/accessibility/AtspiAccessibility.h"
#include "platform/accessibility/AtspiBus.h"
#include "platform/accessibility/AtspiRoles.h"
#include "core/Logging.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QHash>
#include <QSet>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <deque>

#include <atspi/atspi-constants.h>

using namespace atspi_backend;

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

AtspiError errorOf(const QDBusMessage& reply)
{
    return atspiErrorForDBusMessage(reply.errorName() + QLatin1Char(' ') + reply.errorMessage());
}

// What the application's cache told of one object.
struct CachedItem {
    int role = 0;
    QString name, description;
    QList<uint> states;
    QStringList interfaces;
    QString parentPath;
    int indexInParent = -1;
    QStringList children; // in order; filled from the parents' side for the newer layout
};

// org.a11y.atspi.Cache.GetItems in either of its layouts: a((so)(so)(so)iiassusau) or
// the older a((so)(so)(so)a(so)assusau). Empty when the application has no cache or an
// empty one.
QHash<QString, CachedItem> cachedItems(QDBusConnection& bus, const QString& busName, int timeoutMs)
{
    QHash<QString, CachedItem> items;
    QDBusMessage call
        = QDBusMessage::createMethodCall(busName, QStringLiteral("/org/a11y/atspi/cache"),
                                         QStringLiteral("org.a11y.atspi.Cache"), QStringLiteral("GetItems"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (!isReply(reply) || reply.arguments().isEmpty())
        return items;
    const QString signature = reply.signature();
    const bool newer = signature == QLatin1String("a((so)(so)(so)iiassusau)");
    const bool older = signature == QLatin1String("a((so)(so)(so)a(so)assusau)");
    if (!newer && !older)
        return items;
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    QList<std::pair<QString, int>> order; // (path, index) of the newer layout
    arg.beginArray();
    while (!arg.atEnd()) {
        CachedItem item;
        arg.beginStructure();
        const ObjectRef self = objectRef(arg);
        objectRef(arg); // the application
        item.parentPath = objectRef(arg).path;
        if (newer) {
            int childCount = 0;
            arg >> item.indexInParent >> childCount;
        } else {
            arg.beginArray();
            while (!arg.atEnd())
                item.children << objectRef(arg).path;
            arg.endArray();
        }
        uint role = 0;
        arg >> item.interfaces >> item.name >> role >> item.description;
        item.role = int(role);
        arg.beginArray();
        while (!arg.atEnd()) {
            uint word = 0;
            arg >> word;
            item.states << word;
        }
        arg.endArray();
        arg.endStructure();
        items.insert(self.path, item);
    }
    arg.endArray();
    if (newer) {
        // Children in their order, from each one's place in its parent.
        QHash<QString, QList<std::pair<int, QString>>> byParent;
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            byParent[it->parentPath].append({it->indexInParent, it.key()});
        for (auto it = byParent.begin(); it != byParent.end(); ++it) {
            auto parent = items.find(it.key());
            if (parent == items.end())
                continue;
            std::sort(it->begin(), it->end());
            for (const auto& [index, path] : *it)
                parent->children << path;
        }
    }
    return items;
}

// The answers of one element as they come in.
struct Pending {
    QString path;
    int parent = -1;
    int indexInParent = 0;
    const CachedItem* cached = nullptr;
    std::optional<QDBusPendingCall> role, states, name, description, accessibleId, interfaces, children, extents;
    std::optional<QDBusPendingCall> text, actions, attributes;
};

class BulkReader {
public:
    BulkReader(QDBusConnection bus, QString busName, const SubtreeRequest& request, int requestTimeoutMs)
        : bus_(std::move(bus))
        , busName_(std::move(busName))
        , request_(request)
        , requestTimeoutMs_(std::max(1, requestTimeoutMs))
    {
        // No new question in the last quarter of the time (at most 100 ms): the answers in
        // flight come in, and the caller builds its tree, before the deadline.
        if (!request.deadline.isForever()) {
            const qint64 remaining = request.deadline.remainingTime();
            askUntil_ = QDeadlineTimer(remaining - std::min<qint64>(remaining / 4, 100));
        }
    }

    // One depth after another. The questions about the next depth go out once the whole
    // depth is in, the first child of every element first, then the second of every one,
    // and so on: a read cut at its deadline covers every part of the window, not the
    // first parts whole and the rest not at all. Texts are asked as each element comes
    // in, so that a cut read holds whole elements.
    std::optional<BulkReadResult> read(const QString& rootPath)
    {
        cache_ = cachedItems(bus_, busName_, timeoutMs());
        std::vector<Pending> depth;
        depth.push_back(ask(rootPath, -1, 0));
        seen_.insert(rootPath);
        bool root = true;
        while (!depth.empty()) {
            std::vector<std::pair<int, QStringList>> parents; // (element, its children to read)
            for (Pending& p : depth) {
                const int index = int(result_.elements.size());
                if (!collect(p)) {
                    if (root)
                        return std::nullopt; // the root did not answer
                    if (request_.deadline.hasExpired())
                        result_.cut = true;
                    continue;
                }
                if (root && !p.cached) {
                    // An application without element ids is not asked for them again.
                    askAccessibleId_
                        = result_.elements.front().snapshot.accessibleId.has_value() || accessibleIdSupported_;
                }
                root = false;
                parents.push_back({index, childrenToRead()});
                askTexts(index);
            }
            depth = askNextDepth(parents);
        }
        for (int i = 0; i < int(result_.elements.size()); ++i)
            collectTexts(i);
        qCDebug(lcPlatform).noquote() << QStringLiteral("Read at once: %1 elements%2")
                                             .arg(result_.elements.size())
                                             .arg(result_.cut ? QStringLiteral(" (cut short)") : QString());
        return std::move(result_);
    }

private:
    int timeoutMs() const
    {
        if (request_.deadline.isForever())
            return requestTimeoutMs_;
        return int(std::clamp<qint64>(request_.deadline.remainingTime(), 1, requestTimeoutMs_));
    }

    // None once the deadline has passed: the question is not asked.
    std::optional<QDBusPendingCall> send(const QString& path, const QString& iface, const QString& method,
                                         const QVariantList& args = {})
    {
        if (askUntil_.hasExpired())
            return std::nullopt;
        QDBusMessage m = QDBusMessage::createMethodCall(busName_, path, iface, method);
        m.setArguments(args);
        // A bounded number of questions in flight: the bus daemon's bookkeeping of
        // awaited replies grows with their number, and so would every answer's time.
        while (inFlight_.size() >= maxInFlight) {
            inFlight_.front().waitForFinished();
            inFlight_.pop_front();
        }
        QDBusPendingCall call = bus_.asyncCall(m, timeoutMs());
        inFlight_.push_back(call);
        return call;
    }

    std::optional<QDBusPendingCall> property(const QString& path, const QString& name)
    {
        return send(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {accessibleInterface, name});
    }

    std::optional<QString> propertyValue(std::optional<QDBusPendingCall>& call)
    {
        const QDBusMessage r = await(call);
        if (!isReply(r) || r.arguments().isEmpty())
            return std::nullopt;
        return r.arguments().first().value<QDBusVariant>().variant().toString();
    }

    // The answer; none once the deadline has passed and the answer is not in.
    QDBusMessage await(std::optional<QDBusPendingCall>& call) const
    {
        if (!call || (request_.deadline.hasExpired() && !call->isFinished()))
            return QDBusMessage();
        call->waitForFinished();
        return call->reply();
    }

    Pending ask(const QString& path, int parent, int indexInParent)
    {
        Pending p;
        p.path = path;
        p.parent = parent;
        p.indexInParent = indexInParent;
        const auto cached = cache_.constFind(path);
        if (cached != cache_.cend())
            p.cached = &cached.value();
        else {
            p.role = send(path, accessibleInterface, QStringLiteral("GetRole"));
            p.states = send(path, accessibleInterface, QStringLiteral("GetState"));
            p.interfaces = send(path, accessibleInterface, QStringLiteral("GetInterfaces"));
            p.children = send(path, accessibleInterface, QStringLiteral("GetChildren"));
            p.name = property(path, QStringLiteral("Name"));
            p.description = property(path, QStringLiteral("Description"));
        }
        // Properties one by one: Qt's bridge does not survive Properties.GetAll.
        if (askAccessibleId_)
            p.accessibleId = property(path, QStringLiteral("AccessibleId"));
        p.extents = send(path, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"),
                         {QVariant::fromValue(uint(0))});
        ++asked_;
        return p;
    }

    // The answers of the element's first questions; false when it did not answer.
    bool collect(Pending& p)
    {
        BulkReadElement e;
        e.path = p.path;
        e.indexInParent = p.indexInParent;
        AccessibleSnapshot& s = e.snapshot;
        s.parent = p.parent;
        int role = 0;
        QList<uint> stateWords;
        if (p.cached) {
            role = p.cached->role;
            stateWords = p.cached->states;
            interfaces_.push_back(p.cached->interfaces);
            s.name = p.cached->name;
            s.description = p.cached->description;
        } else {
            const QDBusMessage roleReply = await(p.role);
            if (!isReply(roleReply) || roleReply.arguments().isEmpty())
                return false;
            role = int(roleReply.arguments().first().toUInt());
            if (const QDBusMessage r = await(p.states); isReply(r) && !r.arguments().isEmpty())
                stateWords = uintArray(r.arguments().first());
            const QDBusMessage ifaces = await(p.interfaces);
            interfaces_.push_back(isReply(ifaces) && !ifaces.arguments().isEmpty()
                                      ? ifaces.arguments().first().toStringList()
                                      : QStringList());
        }
        if (!p.cached) {
            s.name = propertyValue(p.name);
            s.description = propertyValue(p.description);
        }
        if (p.accessibleId) {
            const QDBusMessage r = await(p.accessibleId);
            accessibleIdSupported_ = accessibleIdSupported_ || isReply(r);
            if (isReply(r) && !r.arguments().isEmpty()) {
                const QString id = r.arguments().first().value<QDBusVariant>().variant().toString();
                if (!id.isEmpty())
                    s.accessibleId = id;
            }
        }
        if (const QDBusMessage r = await(p.extents); isReply(r) && !r.arguments().isEmpty()) {
            const QDBusArgument arg = r.arguments().first().value<QDBusArgument>();
            int x = 0, y = 0, w = 0, h = 0;
            arg.beginStructure();
            arg >> x >> y >> w >> h;
            arg.endStructure();
            s.extents = QRectF(x, y, w, h);
        }
        s.states = statesFromWords(stateWords);
        roles_.push_back(role);
        AtspiRoleFacts facts;
        facts.role = role;
        facts.multiLine = s.states.has(AccessibleState::multiLine);
        facts.editable = s.states.has(AccessibleState::editable);
        s.role = roleNameForAtspi(facts);
        if (p.cached)
            children_.push_back(p.cached->children);
        else if (const QDBusMessage r = await(p.children); isReply(r) && !r.arguments().isEmpty()) {
            QStringList paths;
            for (const auto& ref : objectRefs(r.arguments().first()))
                if (ref.bus == busName_ || ref.bus.isEmpty())
                    paths << ref.path;
            children_.push_back(paths);
        } else
            children_.push_back({});
        result_.elements.push_back(std::move(e));
        return true;
    }

    // The questions about the children of one depth's elements, taken in turn.
    std::vector<Pending> askNextDepth(const std::vector<std::pair<int, QStringList>>& parents)
    {
        std::vector<Pending> next;
        std::vector<int> counts;
        for (const auto& [index, children] : parents)
            counts.push_back(int(std::min<qsizetype>(children.size(), request_.maxChildren)));
        for (const auto& [slot, i] : childrenInTurn(counts)) {
            if (asked_ >= request_.maxCount || askUntil_.hasExpired()) {
                result_.cut = true;
                break;
            }
            const auto& [index, children] = parents[slot];
            // An element met again (a cycle, or one shown under two parents) is read
            // once, under the parent it was first met below.
            if (seen_.contains(children[i]))
                continue;
            seen_.insert(children[i]);
            next.push_back(ask(children[i], index, i));
        }
        return next;
    }

    // The children to read below the element just collected: none below the leaf roles
    // and below elements that cannot be on the screen.
    QStringList childrenToRead() const
    {
        const AccessibleSnapshot& s = result_.elements.back().snapshot;
        if (request_.leafRoles.contains(s.role.role))
            return {};
        if (!s.extents)
            return {};
        if ((s.extents->width() <= 0 || s.extents->height() <= 0) && s.role.role != QLatin1String("AXGroup"))
            return {};
        return children_.back();
    }

    bool has(int index, const char* iface) const
    {
        return interfaces_[size_t(index)].contains(QStringLiteral("org.a11y.atspi.") + QLatin1String(iface));
    }

    void askTexts(int index)
    {
        BulkReadElement& e = result_.elements[size_t(index)];
        AccessibleSnapshot& s = e.snapshot;
        Pending texts;
        const int role = roles_[size_t(index)];
        if (isTextValueRole(s.role.role) && !isProtectedAtspiRole(role) && has(index, "Text"))
            texts.text = send(e.path, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"),
                              {QVariant::fromValue(0), QVariant::fromValue(-1)});
        if (has(index, "Action"))
            texts.actions = send(e.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
        else
            s.actions = QStringList();
        if (role == ATSPI_ROLE_LANDMARK || role == ATSPI_ROLE_SECTION || s.role.role == QLatin1String("AXTextField")
            || s.role.role == QLatin1String("AXTextArea"))
            texts.attributes = send(e.path, accessibleInterface, QStringLiteral("GetAttributes"));
        texts_.push_back(std::move(texts));
    }

    void collectTexts(int index)
    {
        Pending& texts = texts_[size_t(index)];
        AccessibleSnapshot& s = result_.elements[size_t(index)].snapshot;
        if (texts.text) {
            const QDBusMessage r = await(texts.text);
            if (isReply(r) && !r.arguments().isEmpty())
                s.text = r.arguments().first().toString();
            else
                s.textError = errorOf(r);
        }
        if (texts.actions) {
            const QDBusMessage r = await(texts.actions);
            if (isReply(r) && !r.arguments().isEmpty()) {
                // GetActions tells the localised names; the walk reads the names proper.
                int count = 0;
                const QDBusArgument arg = r.arguments().first().value<QDBusArgument>();
                arg.beginArray();
                while (!arg.atEnd()) {
                    QString name, description, keys;
                    arg.beginStructure();
                    arg >> name >> description >> keys;
                    arg.endStructure();
                    ++count;
                }
                arg.endArray();
                std::vector<std::optional<QDBusPendingCall>> calls;
                for (int i = 0; i < count; ++i)
                    calls.push_back(send(result_.elements[size_t(index)].path, QStringLiteral("org.a11y.atspi.Action"),
                                         QStringLiteral("GetName"), {QVariant::fromValue(i)}));
                QStringList names;
                for (auto& call : calls)
                    if (const QDBusMessage n = await(call); isReply(n) && !n.arguments().isEmpty())
                        names << n.arguments().first().toString();
                s.actions = names;
            }
        }
        if (texts.attributes) {
            const QDBusMessage r = await(texts.attributes);
            if (isReply(r) && !r.arguments().isEmpty()) {
                const auto attrs = qdbus_cast<QMap<QString, QString>>(r.arguments().first());
                if (const auto it = attrs.find(QStringLiteral("placeholder-text")); it != attrs.end())
                    s.placeholder = *it;
                const int role = roles_[size_t(index)];
                if (role == ATSPI_ROLE_LANDMARK || role == ATSPI_ROLE_SECTION) {
                    AtspiRoleFacts facts;
                    facts.role = role;
                    facts.xmlRoles = attrs.value(QStringLiteral("xml-roles"));
                    s.role = roleNameForAtspi(facts);
                }
            }
        }
    }

    QDBusConnection bus_;
    QString busName_;
    SubtreeRequest request_;
    int requestTimeoutMs_;
    QDeadlineTimer askUntil_{QDeadlineTimer::Forever};
    QHash<QString, CachedItem> cache_;
    BulkReadResult result_;
    std::vector<int> roles_; // AtspiRole of each element read
    std::vector<QStringList> interfaces_;
    std::vector<QStringList> children_;
    std::vector<Pending> texts_;
    bool askAccessibleId_ = true;
    bool accessibleIdSupported_ = false; // an answer came, if empty
    int asked_ = 0; // elements asked about so far
    QSet<QString> seen_; // their paths
    static constexpr size_t maxInFlight = 256;
    std::deque<QDBusPendingCall> inFlight_;
};

} // namespace

std::optional<BulkReadResult> readSubtreeInBulk(const QString& busName, const QString& path,
                                                const SubtreeRequest& request, int requestTimeoutMs)
{
    if (busName.isEmpty() || path.isEmpty() || request.deadline.hasExpired())
        return std::nullopt;
    auto bus = accessibilityBus();
    if (!bus)
        return std::nullopt;
    return BulkReader(*bus, busName, request, requestTimeoutMs).read(path);
}
