// Board description files: see board_description.h.
#include "emu/board_description.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace emu {

// Turns the text of a board.conf into a BoardDescription. LoadBoardDescription reads the file and
// takes its directory, and ParseBoardDescription goes through the lines, picks a branch by key and
// leaves the longer values to the static parsers, which report a bad value by returning false.
// Results gather in a local description that is copied out after the last line, so a failed parse
// leaves the caller's object as it was. Repeated lines for drives, legacy devices, ATAPI devices
// and badges add up, while a repeated list of forms or display modes replaces the earlier one.
static std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Exactly three conversions must succeed: "1024x768" gives 3, while "1024x768i" also fills the
// extra character, gives 4 and is refused. Both sides must be 1 to 8192, and *m is written on
// success alone.
static bool ParseMode(const std::string& s, DisplayMode* m) {
  unsigned w = 0, h = 0;
  char x = 0, extra = 0;
  if (sscanf(s.c_str(), "%u%c%u%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X')) return false;
  if (w == 0 || h == 0 || w > 8192 || h > 8192) return false;
  m->Width = w;
  m->Height = h;
  return true;
}

static bool ParseUnsigned(const std::string& s, uint64_t* v) {
  // strtoull on an empty string would stop at its terminator and pass the check below as 0.
  if (s.empty()) return false;
  char* end = nullptr;
  // Base 0 takes the radix from the prefix: "0x10" is 16, "010" is 8 and "10" is 10.
  unsigned long long x = strtoull(s.c_str(), &end, 0);
  if (*end != '\0') return false;
  *v = x;
  return true;
}

// Joins a relative path to the description's directory: "fw.fd" in "boards/a" becomes
// "boards/a/fw.fd". An empty path stays empty, so that it doesn't turn into the directory itself.
static std::string Resolve(const std::string& dir, const std::string& path) {
  if (path.empty() || path[0] == '/' || dir.empty()) return path;
  return dir + "/" + path;
}

static bool ParseGuidText(const std::string& s, EFI_GUID* g) {
  unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
  int used = 0;
  // The 11 conversions are the three leading fields and eight single bytes. %n isn't counted among
  // them; it stores how many characters were consumed, which must be all 36.
  if (s.size() != 36 || sscanf(s.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%n", &d1, &d2, &d3, &b[0], &b[1], &b[2],
                               &b[3], &b[4], &b[5], &b[6], &b[7], &used) != 11 || used != 36)
    return false;
  *g = EFI_GUID{d1, (UINT16)d2, (UINT16)d3, {}};
  for (int i = 0; i < 8; ++i) g->Data4[i] = (UINT8)b[i];
  return true;
}

// "STATE STATE STATE dir=DIR [messages=N] [repair=fails]".
static bool ParseDriverHealth(const std::string& value, const std::string& dir, DriverHealthConfig* out,
                              std::string* why) {
  std::istringstream words(value);
  std::string word;
  DriverHealthConfig c;
  // The states are positional and come before any setting, one word for each entry of c.States.
  for (EFI_DRIVER_HEALTH_STATUS& state : c.States) {
    if (!(words >> word) || !DriverHealthStateFromName(word, &state)) {
      *why = "driver_health needs three states: healthy, repair, config, failed, reconnect or reboot";
      return false;
    }
  }
  while (words >> word) {
    size_t eq = word.find('=');
    // A word without '=' becomes a key with an empty value, which no branch below accepts, so it
    // ends in the error.
    std::string key = word.substr(0, eq), v = eq == std::string::npos ? "" : word.substr(eq + 1);
    uint64_t n = 0;
    if (key == "dir" && !v.empty()) {
      c.HostDir = Resolve(dir, v);
    } else if (key == "messages" && ParseUnsigned(v, &n) && n <= DriverHealthDevice::kMaxMessages) {
      c.MessageCount = (unsigned)n;
    } else if (key == "repair" && v == "fails") {
      c.RepairFixes = false;
    } else {
      *why = "bad driver_health setting " + word;
      return false;
    }
  }
  // Settings may come in any order, so a missing directory shows only after the last word.
  if (c.HostDir.empty()) {
    *why = "driver_health needs dir=DIR";
    return false;
  }
  *out = c;
  return true;
}

// "TYPE [fails] DESCRIPTION" of a legacy boot device.
static bool ParseLegacyDevice(const std::string& value, LegacyDeviceLine* out, std::string* why) {
  // The numbers are BBS device types. They have gaps, so they are listed with the names instead of
  // being derived from the position.
  static const struct {
    const char* Name;
    uint16_t Type;
  } kTypes[] = {{"floppy", 1}, {"hdd", 2}, {"cdrom", 3}, {"usb", 5}, {"net", 6}, {"bev", 0x80}};
  std::istringstream words(value);
  std::string type, word, description;
  words >> type;
  LegacyDeviceLine line;
  bool known = false;
  for (const auto& t : kTypes) {
    if (type == t.Name) {
      line.Type = t.Type;
      known = true;
    }
  }
  if (!known) {
    *why = "legacy_device type is floppy, hdd, cdrom, usb, net or bev";
    return false;
  }
  while (words >> word) {
    // "fails" is a flag once, and only ahead of the description: "usb fails Old stick" sets it and
    // leaves "Old stick", while in "usb Stick fails" the word stays part of the description.
    if (description.empty() && word == "fails" && !line.Fails) {
      line.Fails = true;
      continue;
    }
    // Words are joined with single spaces, so runs of blanks in the line shrink to one.
    description += (description.empty() ? "" : " ") + word;
  }
  if (description.empty()) {
    *why = "legacy_device needs a description";
    return false;
  }
  line.Description = description;
  *out = line;
  return true;
}

// 56 hex digits into the 28 bytes of a TPM state record.
static bool ParseTpmState(const std::string& value, std::vector<uint8_t>* out) {
  if (value.size() != 56) return false;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < value.size(); i += 2) {
    unsigned b = 0;
    // Both characters are checked first because %2x alone would also accept a single digit, a sign
    // or leading blanks. The casts keep isxdigit within its valid range where char is signed.
    if (!isxdigit((unsigned char)value[i]) || !isxdigit((unsigned char)value[i + 1]) ||
        sscanf(value.substr(i, 2).c_str(), "%2x", &b) != 1)
      return false;
    bytes.push_back((uint8_t)b);
  }
  *out = bytes;
  return true;
}

// "KIND image=FILE size_mib=N dir=DIR [esp_guid=GUID] [password=TEXT]
// [master_password=TEXT] [port=N|m2_1] [model=TEXT]" (the passwords and the
// port: SATA drives only, passwords of 32 characters at most; a model of 40
// characters at most, '_' standing for a space).
static bool ParseDrive(const std::string& value, const std::string& dir, DriveConfig* out, std::string* why) {
  std::istringstream words(value);
  std::string kind, word;
  DriveConfig d;
  // The kind has to come first, since the password, port and model settings below are accepted or
  // refused by it.
  if (!(words >> kind) || !DriveKindFromName(kind, &d.Kind)) {
    *why = "a drive needs a kind: nvme, sata or usb";
    return false;
  }
  bool haveSize = false;
  while (words >> word) {
    size_t eq = word.find('=');
    std::string key = word.substr(0, eq), v = eq == std::string::npos ? "" : word.substr(eq + 1);
    uint64_t n = 0;
    if (key == "image" && !v.empty()) {
      // Kept as written, unlike dir=, because image paths are not relative to the description
      // file.
      d.Image = v;
    } else if (key == "size_mib" && ParseUnsigned(v, &n) && n > 0 && n <= (1u << 20)) {
      // The upper limit of 2^20 MiB is 1 TiB. A value outside the range fails the condition and
      // ends in the "bad drive setting" error, as a wrong value of the other settings does.
      d.SizeMiB = n;
      haveSize = true;
    } else if (key == "dir" && !v.empty()) {
      d.HostDir = Resolve(dir, v);
    } else if (key == "esp_guid" && ParseGuidText(v, &d.EspGuid)) {
      d.HasEspGuid = true;
    } else if ((key == "password" || key == "master_password") && !v.empty() && v.size() <= 32 &&
               d.Kind == DriveKind::Sata) {
      (key == "password" ? d.UserPassword : d.MasterPassword) = v;
    } else if (key == "port" && d.Kind == DriveKind::Sata && v == "m2_1") {
      // Tested ahead of the numeric form, which would refuse this name.
      d.M2Socket = true;
    } else if (key == "port" && d.Kind == DriveKind::Sata && ParseUnsigned(v, &n) && n < 6) {
      // A later port number takes back an earlier m2_1, so the last port= of the line decides.
      d.Port = (uint32_t)n;
      d.M2Socket = false;
    } else if (key == "model" && !v.empty() && v.size() <= 40 && d.Kind != DriveKind::Usb) {
      // The line is split at blanks, so a space can reach the model only as '_'. The length limit
      // applies before the replacement, which keeps the length.
      d.Model = v;
      for (char& c : d.Model)
        if (c == '_') c = ' ';
    } else {
      *why = "bad drive setting \"" + word + "\"";
      return false;
    }
  }
  if (d.Image.empty() || d.HostDir.empty() || !haveSize) {
    *why = "a drive needs image=, size_mib= and dir=";
    return false;
  }
  *out = d;
  return true;
}

bool ParseBoardDescription(const std::string& text, const std::string& dir, BoardDescription* out,
                           std::string* error) {
  BoardDescription d;
  std::istringstream in(text);
  std::string line;
  // The number advances in the loop header, so blank and comment lines count and errors match the
  // line numbers an editor shows.
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    // A '#' starts a comment anywhere in the line, so no value can contain one: "name = A #1"
    // gives "A".
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    // Trimming also removes the carriage return that getline leaves on lines ending in CR LF.
    line = Trim(line);
    if (line.empty()) continue;
    // The first '=' splits the line, so a value such as "nvme image=a.img size_mib=64" keeps its
    // own.
    size_t eq = line.find('=');
    // Always returns false so that a branch can report and leave in one statement. The message is
    // copied into *error, which lets callers pass the text of a local string.
    auto fail = [&](const char* what) {
      *error = "line " + std::to_string(lineNo) + ": " + what;
      return false;
    };
    if (eq == std::string::npos) return fail("expected key = value");
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    uint64_t n = 0;
    if (key == "name") {
      d.Name = value;
    } else if (key == "firmware") {
      d.FirmwareImage = Resolve(dir, value);
    } else if (key == "nvram_seed") {
      d.NvramSeed = Resolve(dir, value);
    } else if (key == "forms") {
      std::istringstream files(value);
      std::string f;
      d.FormPackages.clear();
      while (files >> f) d.FormPackages.push_back(Resolve(dir, f));
    } else if (key == "dynamic_forms") {
      std::istringstream files(value);
      std::string f;
      d.DynamicFormPackages.clear();
      while (files >> f) d.DynamicFormPackages.push_back(Resolve(dir, f));
    } else if (key == "display_modes") {
      std::istringstream modes(value);
      std::string m;
      d.DisplayModes.clear();
      while (modes >> m) {
        DisplayMode mode;
        if (!ParseMode(m, &mode)) return fail("bad display mode");
        d.DisplayModes.push_back(mode);
      }
      // A display_modes line without modes is an error; leaving the key out is not, and keeps the
      // list empty.
      if (d.DisplayModes.empty()) return fail("no display modes");
    } else if (key == "display_start") {
      if (!ParseMode(value, &d.StartMode)) return fail("bad display mode");
    } else if (key == "tsc_hz") {
      if (!ParseUnsigned(value, &n) || n == 0) return fail("bad number");
      d.TscHz = n;
    } else if (key == "boot_mode") {
      if (!ParseUnsigned(value, &n) || n > 0xFFFFFFFFull) return fail("bad number");
      d.BootMode = (uint32_t)n;
    } else if (key == "os_indications") {
      if (!ParseUnsigned(value, &n)) return fail("bad number");
      d.OsIndications = n;
      // Zero is a valid value, so a separate flag tells "set to 0" from "not given".
      d.HasOsIndications = true;
    } else if (key == "setup_request_hob") {
      if (!ParseUnsigned(value, &n) || n > 0xFF) return fail("bad number");
      d.SetupRequestHob = (uint8_t)n;
      d.HasSetupRequestHob = true;
    } else if (key == "legacy_bios") {
      if (value != "yes" && value != "no") return fail("legacy_bios is yes or no");
      d.LegacyBios = value == "yes";
    } else if (key == "legacy_device") {
      LegacyDeviceLine device;
      std::string why;
      if (!ParseLegacyDevice(value, &device, &why)) return fail(why.c_str());
      d.LegacyDevices.push_back(device);
    } else if (key == "pointer_driver") {
      if (value != "yes" && value != "no") return fail("expected yes or no");
      d.PointerDriver = value == "yes";
    } else if (key == "driver_health") {
      std::string why;
      if (!ParseDriverHealth(value, dir, &d.DriverHealth, &why)) return fail(why.c_str());
      d.HasDriverHealth = true;
    } else if (key == "tpm_state") {
      if (!ParseTpmState(value, &d.TpmState)) return fail("tpm_state needs 56 hex digits");
    } else if (key == "drive") {
      DriveConfig drive;
      std::string why;
      if (!ParseDrive(value, dir, &drive, &why)) return fail(why.c_str());
      d.Drives.push_back(drive);
    } else if (key == "atapi") {
      std::istringstream words(value);
      std::string word;
      uint64_t n = 0;
      AtapiConfig atapi;
      if (!(words >> word) || !ParseUnsigned(word, &n) || n >= 6) return fail("an ATAPI device needs a port 0-5");
      atapi.Port = (uint32_t)n;
      while (words >> word) {
        // "model=" is 6 characters, so a size of 6 means an empty model and 46 allows one of 40.
        if (word.rfind("model=", 0) != 0 || word.size() == 6 || word.size() > 46) return fail("bad ATAPI setting");
        atapi.Model = word.substr(6);
        for (char& c : atapi.Model)
          if (c == '_') c = ' ';
      }
      d.AtapiDevices.push_back(atapi);
    } else if (key == "cmos") {
      std::istringstream words(value);
      std::string index, byte, rest;
      uint64_t v = 0;
      // Reading a further word must fail; if it succeeds, the line has too much on it. The lower
      // bound keeps the clock's bytes 0x00-0x0D out of reach.
      if (!(words >> index >> byte) || (words >> rest) || !ParseUnsigned(index, &n) || !ParseUnsigned(byte, &v) ||
          n < 0x0E || n > 0x7F || v > 0xFF)
        return fail("cmos needs an index 0x0E-0x7F and a byte");
      d.CmosBytes[(uint8_t)n] = (uint8_t)v;
    } else if (key == "oem_badge") {
      std::istringstream words(value);
      std::string file, placement, x, y, rest;
      uint64_t p = 0, px = 0, py = 0;
      if (!(words >> file >> placement >> x >> y) || (words >> rest) || !ParseUnsigned(placement, &p) || p > 9 ||
          !ParseUnsigned(x, &px) || !ParseUnsigned(y, &py) || px > 0xFFFF || py > 0xFFFF)
        return fail("oem_badge needs a file, a placement 0-9 and two offsets");
      d.OemBadges.push_back(OemBadgeConfig{Resolve(dir, file), (uint32_t)p, (uint32_t)px, (uint32_t)py});
    } else if (key == "sensor" || key == "voltage_reader" || key == "platform_register") {
      std::istringstream words(value);
      std::string id, v, rest;
      uint64_t n = 0;
      // Signed, because a sensor reading may be negative; the other two keys refuse negative
      // values below.
      long long reading = 0;
      char* end = nullptr;
      if (!(words >> id >> v) || (words >> rest) || !ParseUnsigned(id, &n) || n > 0xFFFFFFFFu)
        return fail("expected an id and a value");
      reading = strtoll(v.c_str(), &end, 0);
      // The first test catches text without digits, the second text left after the number, as in
      // "12V".
      if (end == v.c_str() || *end != 0) return fail("expected an id and a value");
      if (key == "sensor") {
        if (reading < INT32_MIN || reading > INT32_MAX) return fail("a sensor reading is 32 bits");
        d.SensorReadings[(uint32_t)n] = (int32_t)reading;
      } else if (key == "voltage_reader") {
        if (n >= 6 || reading < 0) return fail("a voltage reader is 0-5 with millivolts");
        d.VoltageReaders[(uint32_t)n] = (uint64_t)reading;
      } else {
        if (reading < 0 || reading > 0xFF) return fail("a platform register holds a byte");
        d.PlatformRegisters[(uint32_t)n] = (uint8_t)reading;
      }
    } else {
      return fail("unknown key");
    }
  }
  *out = d;
  return true;
}

bool LoadBoardDescription(const std::string& path, BoardDescription* out, std::string* error) {
  std::ifstream f(path);
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  size_t slash = path.rfind('/');
  // "boards/a/board.conf" gives "boards/a", and a bare file name gives the current directory.
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  if (!ParseBoardDescription(ss.str(), dir, out, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace emu
