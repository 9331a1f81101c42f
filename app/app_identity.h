// The program's names as the user sees them.
#pragma once

namespace kelvo::app {

// The application title: message box captions and the task bar.
inline constexpr char kApplicationTitle[] = "Kelvo Firmware Updater";
// The window caption as the form is laid out, before start-up replaces it.
inline constexpr char kFormCaption[] = "Kelvo Updater";
// Start-up caption: this prefix followed by the version.
inline constexpr char kCaptionPrefix[] = "Kelvo Updater ";
inline constexpr char kVersionText[] = "V1.1V0529U";

// Where the remembered port and baud rate live (per user).
inline constexpr char kSettingsOrganization[] = "Varnhold";
inline constexpr char kSettingsApplication[] = "DRIMOFWUP";

}  // namespace kelvo::app
