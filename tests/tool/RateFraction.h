#pragma once

#include <QString>
#include <QStringList>

namespace ToolTesting {

// The value of a fraction as the tool and ffprobe write rates ("30000/1001"); 0 for a text that
// is none or has a zero denominator.
inline double FractionValue(const QString& fraction)
{
    const QStringList parts = fraction.split('/');
    if (parts.size() != 2 || parts[1].toDouble() == 0)
        return 0;
    return parts[0].toDouble() / parts[1].toDouble();
}

} // namespace ToolTesting
