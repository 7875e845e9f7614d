#pragma once

#include <QPointF>
#include <QRectF>
#include <tuple>

// Rectangles of the captured trees: global screen coordinates, origin at the top left.
namespace geometry {

// The common part of both rectangles; the null rectangle when they do not overlap.
inline QRectF intersection(const QRectF& a, const QRectF& b)
{
    const QRectF p = a.normalized(), q = b.normalized();
    const double x0 = std::max(p.left(), q.left()), y0 = std::max(p.top(), q.top());
    const double x1 = std::min(p.right(), q.right()), y1 = std::min(p.bottom(), q.bottom());
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// The left and top edges belong to the rectangle, the right and bottom ones do not.
inline bool containsPoint(const QRectF& r, QPointF p)
{
    const QRectF n = r.normalized();
    return p.x() >= n.left() && p.x() < n.right() && p.y() >= n.top() && p.y() < n.bottom();
}

// Exact comparison key (QRectF's own == is fuzzy).
inline std::tuple<double, double, double, double> key(const QRectF& r)
{
    const QRectF n = r.normalized();
    return {n.x(), n.y(), n.width(), n.height()};
}

} // namespace geometry
