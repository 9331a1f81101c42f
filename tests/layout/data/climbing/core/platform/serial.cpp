// A platform file that reaches up into the device room.
#include "platform/platform.h"
#include "device/connection.h"
