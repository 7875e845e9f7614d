#pragma once

#include <QString>

// The application's own description (name, version, build, commit).
namespace BundleInfo {
QString appName();
QString appVersion();
QString buildNumber();
QString commitID();
} // namespace BundleInfo
