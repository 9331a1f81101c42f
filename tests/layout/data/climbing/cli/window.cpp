// The command line reaching into the window (only app/qt/ is shared).
#include "app/qt/track_painter.h"
#include "app/main_window.h"
