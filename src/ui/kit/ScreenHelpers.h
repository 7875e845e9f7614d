#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <optional>

// Index of the screen (by geometry) with the largest intersection with rect; the first
// wins ties, so a rect that meets no screen gives screen 0. None without screens.
std::optional<int> screenContaining(const QRectF& rect, const QList<QRectF>& screenGeometries);

QColor rgbColor(double red, double green, double blue, double alpha = 1.0);

// a moved by the difference c − b, subtracted.
QPointF offsetPoint(const QPointF& a, const QPointF& b, const QPointF& c);

// Bottom-left origin with y up → top-left origin with y down, within a screen of the given height.
QPointF flipToTopLeftCoordinates(const QRectF& rect, double screenHeight);

// The boolean reading of a text: a leading "Y", "y", "T", "t" or a non-zero digit is true.
bool boolValue(const QString& text);
