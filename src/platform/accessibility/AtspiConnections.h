#pragma once

// Which thread handles the messages of libatspi's connections. Internal to the AT-SPI
// backend; every function here runs under the request lock.
//
// libatspi opens a private connection to each application that offers one (browsers, GTK
// programs) and attaches it to GLib's default context, which the main thread's event loop
// runs. Handled there, outside the lock, such a connection's messages would be read and
// freed while a request on the accessibility thread waits on the same connection, and its
// end (the program quits) would be handled while libatspi closes it. The connections are
// moved to the accessibility thread's context instead, which is run only under the lock.

#include <atspi/atspi.h>
#include <glib.h>

namespace atspi_backend {

// The context of the accessibility thread, made on first use.
GMainContext* accessibilityContext();
// Moves the connections of the desktop's applications known so far (and the bus's own);
// what is on the accessibility thread's context already is left as it is.
void keepConnectionsOnAccessibilityThread();
// The same for the connection to the application of a, before a request to it.
void keepConnectionOnAccessibilityThread(AtspiAccessible* a);
// The desktop, once a request has read it: from then on its applications' connections are
// moved as they come.
void noteDesktop(AtspiAccessible* desktop);

} // namespace atspi_backend
