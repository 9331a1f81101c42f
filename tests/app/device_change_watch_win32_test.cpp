// Windows: WM_DEVICECHANGE, as the system sends it when a USB device comes
// or goes, marks the port list stale, whatever its event code; other
// messages do not.
#include <windows.h>
#include <dbt.h>

#include <QAbstractEventDispatcher>

#include "app_fixture.h"

namespace kelvo::app::test {
namespace {

using DeviceChangeTest = WindowTest;

// What the event loop does with a message the system posts to the window.
bool Dispatch(UINT message, WPARAM code) {
  MSG msg{};
  msg.message = message;
  msg.wParam = code;
  qintptr result = 0;
  return QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg, &result);
}

TEST_F(DeviceChangeTest, DeviceChangeMessagesMarkTheListStale) {
  auto w = MakeWindow();
  w->Timer1Timer();
  ASSERT_FALSE(w->ports().portListStale);
  EXPECT_FALSE(Dispatch(WM_PAINT, 0));
  EXPECT_FALSE(w->ports().portListStale);
  for (const WPARAM code : {WPARAM{DBT_DEVICEARRIVAL}, WPARAM{DBT_DEVICEREMOVECOMPLETE}, WPARAM{DBT_DEVNODES_CHANGED}}) {
    SCOPED_TRACE(code);
    // The window's own handling goes on: the filter takes nothing away.
    EXPECT_FALSE(Dispatch(WM_DEVICECHANGE, code));
    EXPECT_TRUE(w->ports().portListStale);
    w->Timer1Timer();
    EXPECT_FALSE(w->ports().portListStale);
  }
}

}  // namespace
}  // namespace kelvo::app::test
