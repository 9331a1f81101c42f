// The remembered settings, kept per user under Varnhold / DRIMOFWUP (the
// registry on Windows, ~/.config/Varnhold/DRIMOFWUP.conf elsewhere): the
// serial port number ("COM") and the baud rate ("BAUD") as decimal texts, and
// who writes GPX and KML ("TRACKWRITER": "native" or "auto").
#pragma once

#include <QSettings>

#include <cstdint>
#include <memory>
#include <optional>

namespace Ui {
class TForm1;
}

namespace kelvo::app {

// The store of the current user.
std::unique_ptr<QSettings> OpenSettingsStore();

// A stored decimal text; nullopt when the value is missing, not text, not a
// number, or the store cannot be read.
std::optional<long> ReadDecimalSetting(const QSettings& store, const char* name);

// Applies "BAUD" (default 460800) to ComboBox_COM_Baud and "COM" (default 0)
// to ComboBox_COM: 0 or less selects the first port of the list, any other
// number becomes the text COM<n> whether or not the port is listed.
// "TRACKWRITER" "native" ticks CheckBox_native_writer; anything else leaves
// it clear (GPSBabel when it is found).
void LoadSettings(Ui::TForm1& ui, const QSettings& store);

// Writes "TRACKWRITER" at once, when the check box is changed.
void SaveTrackWriterSetting(QSettings& store, bool native);

// Writes "COM" and "BAUD" after a connection; nothing when there was none
// (lastConnectedPort 0).
void SaveSettings(QSettings& store, uint8_t lastConnectedPort, uint8_t lastConnectedBaudIndex);

}  // namespace kelvo::app
