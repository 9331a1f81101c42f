#include <csignal>

#include "cli/signal_handlers.h"

namespace kelvo::cli {

// The C runtime puts the default action back before it calls the handler, so
// the handler runs once, as with SA_RESETHAND.
void InstallSignalHandlers(void (*handler)(int)) {
  std::signal(SIGINT, handler);
  std::signal(SIGTERM, handler);
}

}  // namespace kelvo::cli
