// The checks of `kelvo doctor`: what stands between this user and a Kelvo on
// a serial port (no port, no permission, a group joined but not logged in
// again, ModemManager or brltty probing the port, another program holding
// it), and what limits the rest (the COM map folder's dangling links,
// GPSBabel, a display for the window).
//
// Everything the checks look at comes through DoctorSystem, so tests hand in
// made-up machines and never change the real one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ports/com_map.h"
#include "ports/port_facts.h"

namespace kelvo::cli {

class DoctorSystem {
 public:
  virtual ~DoctorSystem() = default;
  // /dev, /sys, /proc (the process list and open files), /etc/group,
  // /etc/passwd, the COM map folder; Stat gives the ports' permissions.
  virtual const SystemView& Files() const = 0;
  virtual std::vector<ComPort> ComMap() const = 0;
  virtual std::string ComMapFolder() const = 0;
  virtual unsigned UserId() const = 0;
  virtual std::string UserName() const = 0;
  // The groups this process runs with (the ones in force since the last log-in).
  virtual std::vector<unsigned> ProcessGroups() const = 0;
  // The full path of a program found on PATH.
  virtual std::optional<std::string> FindProgram(const std::string& name) const = 0;
  // What the program writes (both streams) when run with the arguments;
  // nullopt when it cannot be run.
  virtual std::optional<std::string> ProgramOutput(const std::string& path,
                                                   const std::vector<std::string>& args) const = 0;
  // An environment variable; empty when unset.
  virtual std::string Environment(const std::string& name) const = 0;
  // Whether this process may read and write the device. By default from
  // Stat, the user and the process's groups; the real machine asks the
  // kernel, which also knows access lists.
  virtual bool MayReadWrite(const std::string& device) const;
};

struct DoctorLine {
  std::string check;      // "port", "group", "modemmanager", "brltty", "holder", "com-map", "gpsbabel", "display"
  bool ok = true;
  bool blocking = false;  // a failure that keeps a device from being used
  std::string text;
  std::string fix;        // empty when ok
};

struct DoctorReport {
  std::vector<PortFacts> ports;  // the candidate ports checked
  std::vector<DoctorLine> lines;
  // 0 when nothing stands in the way of using a device, 1 otherwise.
  int ExitCode() const;
};

DoctorReport RunDoctorChecks(const DoctorSystem& system);

// "✔ text" or "✘ text; fix: ..."; without UTF-8, "ok text" or "FAIL text;
// fix: ...".
std::string DoctorLineText(const DoctorLine& line, bool utf8 = true);

// Whether the locale's character set is UTF-8, from the values of LC_ALL,
// LC_CTYPE and LANG (nullptr when unset; the first one set and not empty
// decides). UsesUtf8() reads them from the environment.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);
bool UsesUtf8();

// {"ok": ..., "checks": [{check, ok, blocking, text, fix?}...], "ports": [...]}
std::string DoctorJson(const DoctorReport& report);

// The version in `gpsbabel -V` output ("1.8.0" of "GPSBabel Version 1.8.0");
// empty when it does not say.
std::string GpsbabelVersion(const std::string& output);

}  // namespace kelvo::cli
