// Installing the SIGINT and SIGTERM handler, the one part of the interrupt
// handling that differs between platforms.
#pragma once

namespace kelvo::cli {

// Installs handler for SIGINT and SIGTERM, once: after the first signal the
// default action is back, so a second Ctrl-C ends a run that does not wind down.
// A question waiting for the terminal returns instead of waiting on.
void InstallSignalHandlers(void (*handler)(int));

}  // namespace kelvo::cli
