#pragma once

class QObject;

// What the stored diagnostics settings do outside the store: the error-report client
// follows "errorLoggingEnabled" (to "crashReportEndpoint"), the log level is "logLevel".
// The views only store the values.
namespace DiagnosticsSettings {
// The stored log level, unless SAYLOFT_LOG_LEVEL chose one; an unknown name changes nothing.
void applyLogLevel();
// Error logging on: starts the error-report client when the endpoint is a valid address.
// Off: stops it.
void applyErrorReporting();
// From then on, until context is destroyed: each change of "errorLoggingEnabled" is
// applied and then posted (toggleErrorTracking).
void followErrorReporting(QObject* context);
} // namespace DiagnosticsSettings
