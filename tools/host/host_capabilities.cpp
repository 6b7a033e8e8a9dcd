// The capabilities command of the host: what an application learns of a
// printer through DeviceCapabilitiesW (which reaches the driver's
// printer-interface DLL), every index shown readably, for the printer's own
// settings or for a DEVMODE file's.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/printer_interface.h"

namespace tqdx::host {
namespace {

// The answer DeviceCapabilitiesW gives for an index the driver does not
// support, or when it fails.
constexpr int kNotSupported = -1;
// Entries of the name lists, in characters.
constexpr size_t kBinNameChars = 24;
// Also the entry width of the ready media names.
constexpr size_t kPaperNameChars = 64;
constexpr size_t kPersonalityChars = 32;

// Asks DeviceCapabilitiesW about one printer, with one set of settings for all its questions. The
// DEVMODE is not owned and must outlive the object; null asks for the printer's own settings.
class Capabilities {
 public:
  Capabilities(const std::string& name, const DEVMODEW* devmode) : name_(Wide(name)), devmode_(devmode) {}

  // The raw answer: a number for a single-value index, the entry count for a list index (no output
  // buffer is passed), or -1.
  int Value(WORD index) const { return DeviceCapabilitiesW(name_.c_str(), nullptr, index, nullptr, devmode_); }

  // The entries of a list index: asked for the count first, then filled;
  // empty when the driver does not support it.
  template <typename Entry>
  std::vector<Entry> List(WORD index, size_t parts = 1) const {
    const int count = Value(index);
    // Both -1 and 0 end here, so an empty list does not tell "not supported" from "supported, but
    // none". A caller that needs the difference asks Value first.
    if (count <= 0) return {};
    // Room for one entry more than asked, so that a driver writing past its
    // count does no harm here.
    std::vector<Entry> entries((static_cast<size_t>(count) + 1) * parts);
    const int filled =
        DeviceCapabilitiesW(name_.c_str(), nullptr, index, reinterpret_cast<LPWSTR>(entries.data()), devmode_);
    // The buffer was sized from the first answer, so a different second answer ends the command
    // instead of showing a list of doubtful length.
    if (filled != count) {
      throw HostError("DC index " + std::to_string(index) + " answered " + std::to_string(count) +
                      " entries, then " + std::to_string(filled));
    }
    // Drops the spare entry. With 10 papers and 2 parts each, 22 elements were allocated and 20
    // remain.
    entries.resize(static_cast<size_t>(count) * parts);
    return entries;
  }

  // A list of fixed-width names.
  std::vector<std::string> Names(WORD index, size_t chars) const {
    const std::vector<WCHAR> text = List<WCHAR>(index, chars);
    std::vector<std::string> names;
    // List returns a whole multiple of `chars`, so each step finds a full field.
    for (size_t at = 0; at < text.size(); at += chars) {
      std::u16string name;
      // A name that fills its field has no NUL, so the width ends it as well.
      for (size_t i = 0; i < chars && text[at + i] != 0; ++i) name.push_back(text[at + i]);
      names.push_back(Narrow(name));
    }
    return names;
  }

 private:
  std::u16string name_;
  const DEVMODEW* devmode_;
};

// Integer arithmetic keeps the digit exact: 2159 tenths give "215.9".
std::string Millimetres(long tenths) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld.%ld", tenths / 10, (tenths < 0 ? -tenths : tenths) % 10);
  return text;
}

std::string Size(long width, long length) { return Millimetres(width) + " x " + Millimetres(length) + " mm"; }

void Line(WORD index, const char* name, const std::string& text) {
  // The padding covers the name together with its index, which lines up the values.
  std::printf("  %-26s %s\n", (std::string(name) + " (" + std::to_string(index) + ")").c_str(), text.c_str());
}

// A single value, "not supported" for -1, else as `show` puts it.
void ValueLine(const Capabilities& caps, WORD index, const char* name, std::string (*show)(int)) {
  const int value = caps.Value(index);
  // -1 is caught before `show` runs, so the formatters below need no case for it.
  Line(index, name, value == kNotSupported ? "not supported" : show(value));
}

std::string Number(int value) { return std::to_string(value); }
std::string Hex(int value) {
  char text[16];
  // Four digits are the minimum; a larger value such as 0x12345 is printed whole.
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}
std::string YesNo(int value) { return value != 0 ? "yes" : "no"; }
std::string Bytes(int value) { return std::to_string(value) + " bytes"; }
// One int carries two lengths in tenths of a millimetre, the width in the low word and the length
// in the high word. 0x0B9A0834 splits into 2100 and 2970 and shows as "210.0 x 297.0 mm".
std::string Extent(int value) {
  const auto packed = static_cast<unsigned>(value);
  // The shift works on the unsigned copy, so no sign bits are drawn in; each half is then read as
  // a signed 16-bit number.
  return Size(static_cast<SHORT>(packed & 0xFFFF), static_cast<SHORT>(packed >> 16));
}
// Bits without a name here still show in the leading hex value; 3 gives "0x0003 bitmap download".
std::string TrueType(int value) {
  std::string text = Hex(value);
  const auto bits = static_cast<DWORD>(value);
  if (bits & DCTT_BITMAP) text += " bitmap";
  if (bits & DCTT_DOWNLOAD) text += " download";
  if (bits & DCTT_SUBDEV) text += " device-fonts";
  if (bits & DCTT_DOWNLOAD_OUTLINE) text += " outline";
  return text;
}
std::string Degrees(int value) { return std::to_string(value) + " degrees"; }
std::string PagesPerMinute(int value) { return std::to_string(value) + " pages per minute"; }
std::string RateUnit(int value) {
  switch (static_cast<DWORD>(value)) {
    case PRINTRATEUNIT_PPM: return "1 (pages per minute)";
    case PRINTRATEUNIT_CPS: return "2 (characters per second)";
    case PRINTRATEUNIT_LPM: return "3 (lines per minute)";
    case PRINTRATEUNIT_IPM: return "4 (inches per minute)";
    // An unknown unit shows as its bare number.
    default: return std::to_string(value);
  }
}

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Papers, sizes and names come from three separate queries and are matched by position. The papers
// list sets the rows, so a shorter size or name list leaves "?" in its column instead of being
// read past its end.
void ShowPapers(const Capabilities& caps) {
  const std::vector<WORD> papers = caps.List<WORD>(DC_PAPERS);
  const std::vector<LONG> sizes = caps.List<LONG>(DC_PAPERSIZE, 2);
  const std::vector<std::string> names = caps.Names(DC_PAPERNAMES, kPaperNameChars);
  Line(DC_PAPERS, "DC_PAPERS", papers.empty() ? "not supported" : Count(papers.size(), "paper", "papers"));
  for (size_t i = 0; i < papers.size(); ++i) {
    const std::string name = i < names.size() ? "\"" + names[i] + "\"" : "?";
    // Paper i has its width at 2i and its length at 2i + 1; testing the second index covers both.
    const std::string size = 2 * i + 1 < sizes.size() ? Size(sizes[2 * i], sizes[2 * i + 1]) : "?";
    std::printf("      %5u  %-34s %s\n", papers[i], name.c_str(), size.c_str());
  }
  Line(DC_PAPERSIZE, "DC_PAPERSIZE",
       sizes.empty() ? "not supported" : Count(sizes.size() / 2, "size", "sizes") + " (with the papers)");
  Line(DC_PAPERNAMES, "DC_PAPERNAMES",
       names.empty() ? "not supported" : Count(names.size(), "name", "names") + " (with the papers)");
}

// Bins and their names are matched by position as in ShowPapers, with "?" for a bin beyond the end
// of the names.
void ShowBins(const Capabilities& caps) {
  const std::vector<WORD> bins = caps.List<WORD>(DC_BINS);
  const std::vector<std::string> names = caps.Names(DC_BINNAMES, kBinNameChars);
  Line(DC_BINS, "DC_BINS", bins.empty() ? "not supported" : Count(bins.size(), "bin", "bins"));
  for (size_t i = 0; i < bins.size(); ++i) {
    std::printf("      %5u  %s\n", bins[i], i < names.size() ? ("\"" + names[i] + "\"").c_str() : "?");
  }
  Line(DC_BINNAMES, "DC_BINNAMES",
       names.empty() ? "not supported" : Count(names.size(), "name", "names") + " (with the bins)");
}

void ShowResolutions(const Capabilities& caps) {
  const std::vector<LONG> pairs = caps.List<LONG>(DC_ENUMRESOLUTIONS, 2);
  std::string text;
  // Walks the pairs: 600, 600, 1200, 1200 becomes "600 x 600, 1200 x 1200 dpi".
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    text += (text.empty() ? "" : ", ") + std::to_string(pairs[i]) + " x " + std::to_string(pairs[i + 1]);
  }
  Line(DC_ENUMRESOLUTIONS, "DC_ENUMRESOLUTIONS", pairs.empty() ? "not supported" : text + " dpi");
}

void ShowPersonality(const Capabilities& caps) {
  // Asked separately because Names answers an empty list for -1 and for 0 alike.
  if (caps.Value(DC_PERSONALITY) == kNotSupported) {
    Line(DC_PERSONALITY, "DC_PERSONALITY", "not supported");
    return;
  }
  const std::vector<std::string> names = caps.Names(DC_PERSONALITY, kPersonalityChars);
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
  Line(DC_PERSONALITY, "DC_PERSONALITY", text);
}

void ShowReadyMedia(const Capabilities& caps) {
  // The count separates three cases: -1 is "not supported", 0 is "none", and a positive count
  // lists the names.
  const int count = caps.Value(DC_MEDIAREADY);
  if (count == kNotSupported) {
    Line(DC_MEDIAREADY, "DC_MEDIAREADY", "not supported");
    return;
  }
  const std::vector<std::string> media = caps.Names(DC_MEDIAREADY, kPaperNameChars);
  std::string text = count == 0 ? "none" : "";
  for (const std::string& name : media) text += (text.empty() ? "\"" : ", \"") + name + "\"";
  Line(DC_MEDIAREADY, "DC_MEDIAREADY", text);
}

void ShowNup(const Capabilities& caps) {
  const int count = caps.Value(DC_NUP);
  if (count == kNotSupported) {
    Line(DC_NUP, "DC_NUP", "not supported");
    return;
  }
  const std::vector<DWORD> pages = caps.List<DWORD>(DC_NUP);
  std::string text = count == 0 ? "none" : "";
  for (DWORD n : pages) text += (text.empty() ? "" : ", ") + std::to_string(n);
  // The unit is added only when there are numbers before it, so a count of 0 reads just "none".
  Line(DC_NUP, "DC_NUP", count == 0 ? text : text + " pages per sheet");
}

// Prints in ascending index order, except that paper and bin names stand with their lists. Lines
// are printed as the answers arrive, so a HostError from List leaves the earlier ones on the
// output.
void ShowAll(const std::string& printer, const Capabilities& caps) {
  std::printf("device capabilities of \"%s\":\n", printer.c_str());
  ValueLine(caps, DC_FIELDS, "DC_FIELDS", Hex);
  ShowPapers(caps);
  ValueLine(caps, DC_MINEXTENT, "DC_MINEXTENT", Extent);
  ValueLine(caps, DC_MAXEXTENT, "DC_MAXEXTENT", Extent);
  ShowBins(caps);
  ValueLine(caps, DC_DUPLEX, "DC_DUPLEX", YesNo);
  ValueLine(caps, DC_SIZE, "DC_SIZE", Bytes);
  ValueLine(caps, DC_EXTRA, "DC_EXTRA", Bytes);
  ValueLine(caps, DC_VERSION, "DC_VERSION", Hex);
  ValueLine(caps, DC_DRIVER, "DC_DRIVER", Hex);
  ShowResolutions(caps);
  ValueLine(caps, DC_FILEDEPENDENCIES, "DC_FILEDEPENDENCIES", Number);
  ValueLine(caps, DC_TRUETYPE, "DC_TRUETYPE", TrueType);
  ValueLine(caps, DC_ORIENTATION, "DC_ORIENTATION", Degrees);
  ValueLine(caps, DC_COPIES, "DC_COPIES", Number);
  ValueLine(caps, DC_BINADJUST, "DC_BINADJUST", Number);
  ValueLine(caps, DC_EMF_COMPLIANT, "DC_EMF_COMPLIANT", YesNo);
  ValueLine(caps, DC_DATATYPE_PRODUCED, "DC_DATATYPE_PRODUCED", Number);
  ValueLine(caps, DC_COLLATE, "DC_COLLATE", YesNo);
  ValueLine(caps, DC_MANUFACTURER, "DC_MANUFACTURER", Number);
  ValueLine(caps, DC_MODEL, "DC_MODEL", Number);
  ShowPersonality(caps);
  ValueLine(caps, DC_PRINTRATE, "DC_PRINTRATE", Number);
  ValueLine(caps, DC_PRINTRATEUNIT, "DC_PRINTRATEUNIT", RateUnit);
  ValueLine(caps, DC_PRINTERMEM, "DC_PRINTERMEM", Number);
  ShowReadyMedia(caps);
  ValueLine(caps, DC_STAPLE, "DC_STAPLE", YesNo);
  ValueLine(caps, DC_PRINTRATEPPM, "DC_PRINTRATEPPM", PagesPerMinute);
  ValueLine(caps, DC_COLORDEVICE, "DC_COLORDEVICE", YesNo);
  ShowNup(caps);
}

}  // namespace

// Checks that the printer opens, then reads the optional DEVMODE file, and only then prints.
// Indexes that are not supported do not change the exit code, which is 0 once everything is shown.
int RunCapabilities(const std::vector<std::string>& words) {
  Arguments args(words, {"devmode"});
  if (args.positional().size() != 1) throw HostError("capabilities needs the printer's name");
  const std::string name = args.positional()[0];
  {
    // The printer must exist: every index of a printer that cannot be
    // reached would otherwise show as not supported.
    std::u16string wide = Wide(name);
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(wide.data(), &printer, &defaults)) {
      throw HostError("cannot open printer \"" + name + "\": " + ErrorText(GetLastError()));
    }
    // The handle served only as the check; the queries go by the printer's name.
    ClosePrinter(printer);
  }
  // Declared before `caps`, which keeps a plain pointer into these bytes, so that they live
  // longer.
  std::vector<uint8_t> devmode;
  const std::string path = args.Option("devmode", "");
  // ReadDevmodeFile throws unless the file is one whole DEVMODE, so the cast below is given a
  // complete structure.
  if (!path.empty()) devmode = ReadDevmodeFile(path);
  // Without the option the vector stays empty and null is passed, which selects the printer's own
  // settings.
  const Capabilities caps(name, devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data()));
  ShowAll(name, caps);
  return 0;
}

}  // namespace tqdx::host
