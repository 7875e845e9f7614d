/*
 * Stateless helpers for screen choice, colours, point arithmetic and reading a boolean from text.
 */
#include "ui/kit/ScreenHelpers.h"

std::optional<int> screenContaining(const QRectF& rect, const QList<QRectF>& screenGeometries)
{
    std::optional<int> best;
    // Starting below zero lets the first screen win even when nothing overlaps; only an empty list
    // gives no result. On equal areas the earlier screen stays.
    double bestArea = -1;
    for (int i = 0; i < screenGeometries.size(); ++i) {
        const QRectF overlap = screenGeometries[i].intersected(rect);
        const double area = overlap.isValid() ? overlap.width() * overlap.height() : 0.0;
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

// Red, green and blue range from 0 to 255, but alpha from 0 to 1.
QColor rgbColor(double red, double green, double blue, double alpha)
{
    return QColor::fromRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0), float(alpha));
}

QPointF offsetPoint(const QPointF& a, const QPointF& b, const QPointF& c)
{
    return QPointF(a.x() - (c.x() - b.x()), a.y() - (c.y() - b.y()));
}

// With screen height 900, a rectangle at y 100 and 200 high has its top edge at 900 - 100 - 200 =
// 600.
QPointF flipToTopLeftCoordinates(const QRectF& rect, double screenHeight)
{
    return QPointF(rect.x(), screenHeight - rect.y() - rect.height());
}

bool boolValue(const QString& text)
{
    // Skips leading white space and an optional sign and zeros, then reads the first character.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text[i] == QLatin1Char('0'))
        ++i;
    if (i >= text.size())
        return false;
    // Only this character decides: "007" and "+yes" are true, "0" and "no" are false.
    const QChar c = text[i];
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t')
        || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}
