/*
 * Formats speaker turns as text lines and prints them; write goes through the virtual writeLine,
 * so a subclass can redirect the lines without touching their format.
 */
#include "dictation/SpeakerLines.h"

#include "dictation/SpeakerTurns.h"

#include <QTextStream>
#include <cmath>
#include <cstdio>

namespace {

// Seconds as a floating-point number: always with a fraction ("3.0", "12.25").
QString seconds(float value)
{
    // Seven significant digits without trailing zeros: 3 gives "3" and then "3.0", while 12.25
    // stays. Exponents, infinity and NaN get no suffix.
    QString text = QString::number(double(value), 'g', 7);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString SpeakerLineWriter::lineFor(const SpeakerTurn& turn)
{
    return QStringLiteral("Speaker ") + turn.label + QStringLiteral(" spoke from ") + seconds(turn.start)
        + QStringLiteral(" to ") + seconds(turn.end);
}

void SpeakerLineWriter::writeLine(const QString& line)
{
    static QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

void SpeakerLineWriter::write(const SpeakerTurn& turn)
{
    writeLine(lineFor(turn));
}
