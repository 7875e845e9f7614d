/*
 * Describes the application from constants fixed at compile time, with fallbacks where the build
 * defines none.
 */
#include "core/BundleInfo.h"

#ifndef SAYLOFT_VERSION
#define SAYLOFT_VERSION "0.0.0"
#endif
#ifndef SAYLOFT_BUILD_NUMBER
#define SAYLOFT_BUILD_NUMBER "0"
#endif
#ifndef SAYLOFT_COMMIT_ID
#define SAYLOFT_COMMIT_ID "unknown"
#endif

namespace BundleInfo {
QString appName()
{
    return QStringLiteral("Sayloft");
}
QString appVersion()
{
    // QStringLiteral takes only a literal, so the macro must expand to quoted text.
    return QStringLiteral(SAYLOFT_VERSION);
}
QString buildNumber()
{
    return QStringLiteral(SAYLOFT_BUILD_NUMBER);
}
QString commitID()
{
    return QStringLiteral(SAYLOFT_COMMIT_ID);
}
} // namespace BundleInfo
