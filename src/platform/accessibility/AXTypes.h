/*
 * Defines the data that passes between callers and element nodes. AXValue can hold any one of the
 * supported kinds, lists of itself included, and axCast takes a typed value back out of it.
 * AXError travels both as the return code of a request and as an entry inside a list of values.
 * AXUIElement is a shared handle that leaves comparison and hashing to the node behind it.
 * Rectangles may be stored with negative sizes, but they compare and hash by their normalised
 * edges.
 */
#pragma once

#include <QHashFunctions>
#include <QString>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// Geometry in points, global screen coordinates with the origin at the top left.
struct CGPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;

    CGRect() = default;
    CGRect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    CGRect(CGPoint o, CGSize s) : origin(o), size(s) {}

    // Standardised: width and height are never negative.
    double width() const { return std::fabs(size.width); }
    double height() const { return std::fabs(size.height); }
    // The stored size may be negative, so the lower edge is whichever end is smaller. With
    // origin.x 10 and size.width -4, minX() is 6, maxX() is 10 and width() is 4.
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    // One zero side is enough: a rectangle of 0 by 20 is empty.
    bool isEmpty() const { return width() == 0 || height() == 0; }

    CGPoint center() const { return {origin.x + width() * 0.5, origin.y + height() * 0.5}; }
    CGPoint maxCorner() const { return {origin.x + size.width, origin.y + size.height}; }
    CGPoint bottomLeft() const { return {origin.x, origin.y + size.height}; }

    // Common part of both rectangles; the zero rectangle when they do not overlap.
    CGRect intersection(const CGRect& o) const
    {
        // The overlap runs from the larger of the two minimum edges to the smaller of the two
        // maximum edges. (0, 0, 10, 10) and (5, 5, 10, 10) give x0 = 5 and x1 = 10, hence (5, 5,
        // 5, 5).
        const double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        const double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        // Rectangles that only touch have x1 equal to x0 and count as not overlapping.
        if (x1 <= x0 || y1 <= y0)
            return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // The left and top edges belong to the rectangle, the right and bottom ones do not, so two
    // rectangles side by side never both claim a point on their shared edge.
    bool containsPoint(CGPoint p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // True when this rectangle lies inside the other.
    bool isContained(const CGRect& other) const { return intersection(other) == standardized(); }
    CGRect standardized() const { return {minX(), minY(), width(), height()}; }

    friend bool operator==(const CGRect& a, const CGRect& b)
    {
        // Compares the area covered, not the stored fields: (10, 10, -4, -4) equals (6, 6, 4, 4).
        return a.minX() == b.minX() && a.minY() == b.minY() && a.width() == b.width() && a.height() == b.height();
    }
};

inline size_t qHash(const CGRect& r, size_t seed = 0)
{
    // Uses the same four values as operator==, because equal rectangles must hash alike. Change
    // the two together.
    return qHashMulti(seed, r.minX(), r.minY(), r.width(), r.height());
}

// For the standard unordered containers, which take a hash functor and do not look for qHash.
struct CGRectHash {
    size_t operator()(const CGRect& r) const { return qHash(r); }
};

struct CFRange {
    qint64 location = 0;
    qint64 length = 0;
    friend bool operator==(const CFRange&, const CFRange&) = default;
};

// Result code of an accessibility request (0 is success). As an error it has the
// domain "ApplicationServices.AXError" and its raw value as the code.
class AXError {
public:
    enum Code : int {
        success = 0,
        failure = -25200,
        illegalArgument = -25201,
        invalidUIElement = -25202,
        invalidUIElementObserver = -25203,
        cannotComplete = -25204,
        attributeUnsupported = -25205,
        actionUnsupported = -25206,
        notificationUnsupported = -25207,
        notImplemented = -25208,
        notificationAlreadyRegistered = -25209,
        notificationNotRegistered = -25210,
        apiDisabled = -25211,
        noValue = -25212,
        parameterizedAttributeUnsupported = -25213,
        notEnoughPrecision = -25214,
    };

    // Implicit, so a function returning AXError can return a Code directly. Any number is
    // accepted, and a code missing from the enum is kept as it is.
    constexpr AXError(int raw = 0) : raw_(raw) {}
    constexpr int rawValue() const { return raw_; }
    constexpr bool isSuccess() const { return raw_ == 0; }
    static QString domain() { return QStringLiteral("ApplicationServices.AXError"); }
    int code() const { return raw_; }
    QString localizedDescription() const;

    friend constexpr bool operator==(AXError a, AXError b) { return a.raw_ == b.raw_; }

private:
    int raw_;
};

inline size_t qHash(AXError e, size_t seed = 0) { return qHash(e.rawValue(), seed); }

// Only declared here because AXNode.h includes this header. Members that call into the node
// therefore need their bodies in a source file that sees the full class.
class AXNode;

// Handle of one element of an application's interface (application, window, control).
// Two handles are equal when they name the same element.
class AXUIElement {
public:
    AXUIElement() = default;
    explicit AXUIElement(std::shared_ptr<AXNode> node) : node_(std::move(node)) {}
    bool isNull() const { return !node_; }
    explicit operator bool() const { return bool(node_); }
    // Borrowed: the pointer is good only while some handle still shares the node. Take
    // sharedNode() to keep the node alive for longer.
    AXNode* node() const { return node_.get(); }
    const std::shared_ptr<AXNode>& sharedNode() const { return node_; }

    friend bool operator==(const AXUIElement& a, const AXUIElement& b);
    size_t hashValue() const;
    QString debugText() const;

private:
    std::shared_ptr<AXNode> node_;
};

inline size_t qHash(const AXUIElement& e, size_t seed = 0) { return qHash(e.hashValue(), seed); }
struct AXUIElementHash {
    size_t operator()(const AXUIElement& e) const { return e.hashValue(); }
};

// Declared ahead because a value can contain a list of values; std::vector may be named with an
// element type that is not yet complete.
struct AXValue;
using AXValueList = std::vector<AXValue>;

// A value read from or written to an element.
struct AXValue {
    using Storage = std::variant<std::monostate, QString, bool, qint64, double, CGPoint, CGSize, CGRect, CFRange,
                                 AXError, AXUIElement, AXValueList, QVariantMap>;
    // Starts out as std::monostate, the state isNone() reports.
    Storage v;

    AXValue() = default;
    // Without this overload a string literal would become a bool, since the built-in pointer
    // conversion is preferred to one through QString.
    AXValue(const char* s) : v(QString::fromUtf8(s)) {}
    AXValue(QString s) : v(std::move(s)) {}
    AXValue(bool b) : v(b) {}
    // Without this overload a plain int would be ambiguous between bool, qint64 and double.
    AXValue(int i) : v(qint64(i)) {}
    AXValue(qint64 i) : v(i) {}
    AXValue(double d) : v(d) {}
    AXValue(CGPoint p) : v(p) {}
    AXValue(CGSize s) : v(s) {}
    AXValue(CGRect r) : v(r) {}
    AXValue(CFRange r) : v(r) {}
    // Needs a real AXError. A bare AXError::Code prefers the int constructor and would be stored
    // as a number, for example -25212 for noValue.
    AXValue(AXError e) : v(e) {}
    AXValue(AXUIElement e) : v(std::move(e)) {}
    AXValue(AXValueList l) : v(std::move(l)) {}
    AXValue(QVariantMap m) : v(std::move(m)) {}

    bool isNone() const { return std::holds_alternative<std::monostate>(v); }
    template <typename T> bool is() const { return std::holds_alternative<T>(v); }
    // Null when another kind is stored. The pointer leads into this value and must not be used
    // after it changes or is destroyed.
    template <typename T> const T* get() const { return std::get_if<T>(&v); }
};

// Conditional conversion of a value to a wanted type: nothing on a type mismatch.
template <typename T> std::optional<T> axCast(const AXValue& value)
{
    // All or nothing: an entry that is not an element, an AXError included, rejects the whole
    // list. An empty list gives an empty vector, not nothing.
    if constexpr (std::is_same_v<T, std::vector<AXUIElement>>) {
        const auto* list = value.get<AXValueList>();
        if (!list)
            return std::nullopt;
        std::vector<AXUIElement> out;
        out.reserve(list->size());
        for (const auto& entry : *list) {
            const auto* e = entry.get<AXUIElement>();
            if (!e)
                return std::nullopt;
            out.push_back(*e);
        }
        return out;
    } else if constexpr (std::is_same_v<T, QStringList>) {
        const auto* list = value.get<AXValueList>();
        if (!list)
            return std::nullopt;
        QStringList out;
        for (const auto& entry : *list) {
            const auto* s = entry.get<QString>();
            if (!s)
                return std::nullopt;
            out << *s;
        }
        return out;
    } else if constexpr (std::is_same_v<T, double>) {
        // A whole number may be stored as qint64, so 3 is accepted and becomes 3.0. The reverse
        // does not hold: asking for qint64 when 3.0 is stored gives nothing.
        if (const auto* d = value.get<double>())
            return *d;
        if (const auto* i = value.get<qint64>())
            return double(*i);
        return std::nullopt;
    } else {
        // T must be one of the Storage alternatives or this does not compile. The match is exact,
        // so a stored number is not read as a bool.
        if (const auto* p = value.get<T>())
            return *p;
        return std::nullopt;
    }
}
