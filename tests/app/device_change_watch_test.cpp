// What tells the port list that a device came or went, through its interface:
// a change in the COM map marks the list stale, and the map's folder (Linux)
// or key (Windows) is watched, made first when it is missing.
#include <QComboBox>
#include <QGuiApplication>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"

namespace kelvo::app::test {
namespace {

QStringList Items(QComboBox& c) {
  QStringList items;
  for (int i = 0; i < c.count(); ++i) items << c.itemText(i);
  return items;
}

using PortListTest = WindowTest;

// A link made in the map folder (Linux), a value written to the port list's
// key (Windows).
TEST_F(PortListTest, ChangesInTheMapMarkTheListStale) {
  auto w = MakeWindow();
  w->Timer1Timer();
  ASSERT_FALSE(w->ports().portListStale);
  AddPort(11);
  for (int i = 0; i < 100 && !w->ports().portListStale; ++i) Spin(10);
  EXPECT_TRUE(w->ports().portListStale);
  w->Timer1Timer();
  EXPECT_EQ(Items(*w->ui().ComboBox_COM), QStringList{"COM 11"});
}

TEST_F(PortListTest, MissingMapFolderIsCreatedForTheWatch) {
  if (home->MapFolder().empty()) {
    // Windows: the port list's key is watched, and on the windows platform
    // (a window with a native handle) the registration for the USB device
    // interface is made.
    auto w = MakeWindow();
    const std::vector<std::string> watched = w->ports().Watched();
    EXPECT_NE(std::find(watched.begin(), watched.end(), "HKEY_CURRENT_USER\\" + home->Roots().registryKey),
              watched.end());
    if (QGuiApplication::platformName() == QStringLiteral("windows")) {
      EXPECT_EQ(watched.front().rfind("USB device interface", 0), 0u) << watched.front();
    }
    EXPECT_FALSE(Contains(MemoLines(*w, &Ui::TForm1::Memo_MP), "RegisterDeviceNotification failed"));
    return;
  }
  std::filesystem::remove_all(home->MapFolder());
  auto w = MakeWindow();
  EXPECT_TRUE(std::filesystem::is_directory(home->MapFolder()));
  const std::vector<std::string> watched = w->ports().Watched();
  EXPECT_NE(std::find(watched.begin(), watched.end(), home->MapFolder()), watched.end());
  EXPECT_FALSE(Contains(MemoLines(*w, &Ui::TForm1::Memo_MP), "RegisterDeviceNotification failed"));
}

}  // namespace
}  // namespace kelvo::app::test
