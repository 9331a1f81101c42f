/*
 * Wires up one run; link needs channel, which is constructed first.
 */
#include "session/session.h"

namespace kelvo {

Session::Session(const Platform& p)
    : platform(p),
      form(p.form),
      channel(p.serial, p.clock, p.pump, p.form),
      link(channel, p.form) {}

}  // namespace kelvo
