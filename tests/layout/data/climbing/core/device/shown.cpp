// A core file that uses Qt.
#include "protocol/packet_link.h"
#include <QString>
