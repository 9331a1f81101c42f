// The remembered port and baud rate: how they are read back, and that they
// are written only when a connection was made and the program ended by Exit.
#include <QAbstractButton>
#include <QDir>
#include <QTemporaryDir>

#include <fstream>

#include "app/settings.h"
#include "app_fixture.h"
#include "app/control_state.h"
#include "app/form_finish.h"
#include "ui_main_window.h"

namespace kelvo::app::test {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct LoadCase {
  const char* name;
  QVariant com;   // invalid: value missing
  QVariant baud;
  int comIndex;          // -1: the text is set instead (the first port's otherwise)
  const char* comText;   // when comIndex is -1
  int baudIndex;
};

// The form's controls alone, with COM  3 and COM  9 in the port list and
// none of them selected: the selector shows the form's text COM1.
struct FormControls {
  FormControls() {
    ui.setupUi(&host);
    FinishForm(ui);
    ui.ComboBox_COM->addItems({QStringLiteral("COM  3"), QStringLiteral("COM  9")});
    ui.ComboBox_COM->setCurrentIndex(-1);
    ui.ComboBox_COM->setEditText(QStringLiteral("COM1"));
  }
  QWidget host;
  Ui::TForm1 ui;
};

// The store read back into the two selectors.
TEST(LoadSettingsTest, TableOfStoredValues) {
  EnsureApplication();
  const LoadCase cases[] = {
      {"empty", {}, {}, 0, nullptr, 7},
      {"port 7 absent from the list", "7", "460800", -1, "COM7", 7},
      {"baud in hundreds", "5", "1152", -1, "COM5", 5},
      {"exact baud", "12", "230400", -1, "COM12", 6},
      {"unknown baud", "12", "1234", -1, "COM12", 0},
      {"zero port", "0", "9600", 0, nullptr, 1},
      {"negative port", "-3", "9600", 0, nullptr, 1},
      {"not numbers", "COM5", "fast", 0, nullptr, 7},
      {"blank text", "", "", 0, nullptr, 7},
      {"list instead of text", QStringList{"1", "2"}, QStringList{"9600", "4800"}, 0, nullptr, 7},
      {"binary instead of text", QByteArray("12"), QByteArray("9600"), 0, nullptr, 7},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    QSettings store(dir.filePath("s.conf"), QSettings::IniFormat);
    if (c.com.isValid()) store.setValue("COM", c.com);
    if (c.baud.isValid()) store.setValue("BAUD", c.baud);
    store.sync();
    QSettings reread(dir.filePath("s.conf"), QSettings::IniFormat);
    FormControls form;
    LoadSettings(form.ui, reread);
    EXPECT_EQ(form.ui.ComboBox_COM_Baud->currentIndex(), c.baudIndex);
    if (c.comIndex >= 0) {
      EXPECT_EQ(form.ui.ComboBox_COM->currentIndex(), c.comIndex);
      EXPECT_EQ(S(form.ui.ComboBox_COM->currentText()), "COM  3");
    } else {
      EXPECT_EQ(S(form.ui.ComboBox_COM->currentText()), c.comText);
    }
  }
}

TEST(LoadSettingsTest, UnreadableStoreGivesDefaults) {
  EnsureApplication();
  QTemporaryDir dir;
  // A folder where the file should be: the store cannot be read.
  ASSERT_TRUE(QDir(dir.path()).mkdir("s.conf"));
  QSettings store(dir.filePath("s.conf"), QSettings::IniFormat);
  EXPECT_FALSE(ReadDecimalSetting(store, "COM").has_value());
  FormControls form;
  LoadSettings(form.ui, store);
  EXPECT_EQ(form.ui.ComboBox_COM_Baud->currentIndex(), 7);
  EXPECT_EQ(form.ui.ComboBox_COM->currentIndex(), 0);
  EXPECT_FALSE(form.ui.CheckBox_native_writer->isChecked());
}

TEST(SaveSettingsTest, WritesDecimalTextsOnlyAfterAConnection) {
  EnsureApplication();
  QTemporaryDir dir;
  {
    QSettings store(dir.filePath("s.conf"), QSettings::IniFormat);
    SaveSettings(store, 0, 6);
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("s.conf")));
  {
    QSettings store(dir.filePath("s.conf"), QSettings::IniFormat);
    SaveSettings(store, 12, 6);
  }
  std::string text = ReadText(dir.filePath("s.conf").toStdString());
  std::erase(text, '\r');  // the Windows build writes CR LF
  EXPECT_NE(text.find("COM=12\n"), std::string::npos) << text;
  EXPECT_NE(text.find("BAUD=230400\n"), std::string::npos) << text;
}

using WindowSettingsTest = WindowTest;

// The window reads the user's store: Varnhold / DRIMOFWUP.
TEST_F(WindowSettingsTest, StartUpReadsTheUserStore) {
  AddPort(3);
  AddPort(9);
  {
    auto store = Store();
    store->setValue("COM", "9");
    store->setValue("BAUD", "1152");
  }
  EXPECT_TRUE(home->SettingsStored());
  auto w = MakeWindow();
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM9");
  // Start-up always ends at 460800 bps.
  EXPECT_EQ(w->ui().ComboBox_COM_Baud->currentIndex(), 7);
}

// Who writes GPX and KML: the check box is remembered as soon as it changes,
// and the next window starts with it; only "native" ticks it.
TEST_F(WindowSettingsTest, NativeWriterChoiceIsRememberedAtOnce) {
  {
    auto w = MakeWindow();
    w->show();  // the pages are disabled but for the conversion's controls
    QAbstractButton* box = w->ui().CheckBox_native_writer;
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(box->isEnabled());
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_NE(home->StoredSettingsText().find("TRACKWRITER=native\n"), std::string::npos);
  }
  EXPECT_TRUE(MakeWindow()->ui().CheckBox_native_writer->isChecked());
  for (const QVariant& stored : {QVariant("auto"), QVariant("Native"), QVariant(QStringList{"native"}), QVariant()}) {
    SCOPED_TRACE(stored.toString().toStdString());
    Store()->setValue("TRACKWRITER", stored);
    EXPECT_FALSE(MakeWindow()->ui().CheckBox_native_writer->isChecked());
  }
  Store()->setValue("TRACKWRITER", " native ");
  auto w = MakeWindow();
  w->show();
  w->ui().CheckBox_native_writer->click();
  EXPECT_NE(home->StoredSettingsText().find("TRACKWRITER=auto\n"), std::string::npos);
}

TEST_F(WindowSettingsTest, ExitWithoutAConnectionWritesNothing) {
  auto w = MakeWindow();
  w->show();
  ClickAndWait(*w, w->ui().BitBtn_Exit);
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(home->SettingsStored());
}

}  // namespace
}  // namespace kelvo::app::test
