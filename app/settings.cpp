#include "app/settings.h"

#include <string>

#include "app/app_identity.h"
#include "device/baud_rates.h"
#include "ui_main_window.h"

namespace kelvo::app {

std::unique_ptr<QSettings> OpenSettingsStore() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QString::fromLatin1(kSettingsOrganization),
                                     QString::fromLatin1(kSettingsApplication));
}

std::optional<long> ReadDecimalSetting(const QSettings& store, const char* name) {
  if (store.status() != QSettings::NoError) return std::nullopt;
  const QVariant value = store.value(QLatin1String(name));
  // Only a text counts; a number stored with another type (a list, a binary
  // value, a DWORD in the registry) is treated as missing.
  if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
  bool ok = false;
  const long n = value.toString().trimmed().toLong(&ok, 10);
  // Empty text and a number too large for long end here too.
  if (!ok) return std::nullopt;
  return n;
}

void LoadSettings(Ui::TForm1& ui, const QSettings& store) {
  const long baud = ReadDecimalSetting(store, "BAUD").value_or(460800);
  const long clamped = baud > INT32_MAX ? 0 : (baud < INT32_MIN ? 0 : baud);
  const int baudIndex = BaudIndexOf(static_cast<int32_t>(clamped));
  // An index beyond the list selects nothing and leaves the text as it is.
  if (baudIndex < ui.ComboBox_COM_Baud->count()) ui.ComboBox_COM_Baud->setCurrentIndex(baudIndex);

  const long port = ReadDecimalSetting(store, "COM").value_or(0);
  if (port <= 0) {
    if (ui.ComboBox_COM->count() > 0) ui.ComboBox_COM->setCurrentIndex(0);
  } else {
    ui.ComboBox_COM->setEditText(QStringLiteral("COM") + QString::number(port));
  }

  const QVariant writer = store.status() == QSettings::NoError ? store.value(QStringLiteral("TRACKWRITER")) : QVariant();
  ui.CheckBox_native_writer->setChecked(writer.typeId() == QMetaType::QString &&
                                        writer.toString().trimmed() == QStringLiteral("native"));
}

void SaveTrackWriterSetting(QSettings& store, bool native) {
  store.setValue(QStringLiteral("TRACKWRITER"), native ? QStringLiteral("native") : QStringLiteral("auto"));
  store.sync();
}

void SaveSettings(QSettings& store, uint8_t lastConnectedPort, uint8_t lastConnectedBaudIndex) {
  // Leaves the earlier port and rate stored.
  if (lastConnectedPort == 0) return;
  store.setValue(QStringLiteral("COM"), QString::number(lastConnectedPort));
  store.setValue(QStringLiteral("BAUD"), QString::number(BaudRateAt(lastConnectedBaudIndex)));
  store.sync();
}

}  // namespace kelvo::app
