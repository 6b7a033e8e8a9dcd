// User runs of the model-wide data the package ships: the driver data ini
// that initialisation, DeviceCapabilities and the device query read, the
// sample installer ini a setup program leaves, the German user interface an
// administrator installs, and the message texts of the language modules.
#include <string>

#include "user_run.h"

namespace tqdx::test {
namespace {

class DataRunsTest : public UserRunTest {
 protected:
  // The host path of a file below the machine's drive C.
  std::string DriveFile(const std::string& relative) const { return root() + "/c/" + relative; }

  // The printer's device answers the bidirectional query as the main job's
  // office device does, under another model name.
  ProgramRun DeviceAsked(const std::string& printer, const std::string& model) const {
    std::string script = ReadFile(Shipped("data/scripts/office_device.script"));
    const std::string shipped_model = "model \"TQDX 4500\"";
    const size_t at = script.find(shipped_model);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) script.replace(at, shipped_model.size(), "model \"" + model + "\"");
    const ProgramRun device =
        Host("device " + Quoted(printer) + " --script " + Quoted(WriteFile(printer + ".device", script)));
    EXPECT_EQ(device.exit_code, 0) << device.output;
    return Host("document-properties " + Quoted(printer) + " --ask-device");
  }
};

// A printer removed and added again under its name is a new printer: each
// time, what its initialisation stores in its printer data and what the
// next process reads back are the same, with nothing left of the printer
// it replaced.
TEST_F(DataRunsTest, APrinterAddedAgainUnderItsNameStartsFromItsOwnPrinterData) {
  AddPrinter("TQDX Office 1");
  std::string shown[2];
  for (std::string& output : shown) {
    const ProgramRun removed = Host("remove-printer " + Quoted("TQDX Office 1"));
    ASSERT_EQ(removed.exit_code, 0) << removed.output;
    AddInstalledPrinter("TQDX Office 1", true, "");
    if (HasFatalFailure()) return;
    const ProgramRun show = Host("show " + Quoted("TQDX Office 1"));
    ASSERT_EQ(show.exit_code, 0) << show.output;
    output = show.output;
  }
  EXPECT_NE(shown[0].find("Printer data ("), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("TQDXPrinterName            REG_SZ       \"TQDX Office 1\""), std::string::npos)
      << shown[0];
  EXPECT_EQ(shown[1], shown[0]);
}

// Every key of the driver data ini reaches the code that reads it, the way
// a user meets it: the print rate in DeviceCapabilities, the device models
// in the model database, the printer information, the install files and
// the job-merge defaults in what initialisation stored.
TEST_F(DataRunsTest, TheDriverDataIniReachesItsReaders) {
  AddPrinter("TQDX Office 1");
  const ProgramRun show = Host("show " + Quoted("TQDX Office 1"));
  ASSERT_EQ(show.exit_code, 0) << show.output;
  const ProgramRun caps = Host("capabilities " + Quoted("TQDX Office 1"));
  ASSERT_EQ(caps.exit_code, 0) << caps.output;
  const std::string settings_ini = ReadText(DriveFile("_tqdx/tqdxcfg.ini"));

  const struct {
    const char* what;
    const std::string& output;
    const char* start;
    const char* end;
  } cases[] = {
      {"PPM of the driver's section", caps.output, "DC_PRINTRATE (26)", " 45"},
      {"Models1", show.output, "Model database C:\\Windows\\system32\\ovrdb.ini, section \"TQDX 4500\"", ""},
      {"Models2", show.output, "Model database C:\\Windows\\system32\\ovrdb.ini, section \"TQDX 4500N\"", ""},
      {"ResDll of a model's section", show.output, "ResDll=QX710d64.dll", ""},
      {"DrvDefJobMergeFileName", show.output, "DrvDefJobMergeFileName=Merge", ""},
      {"DrvDefJobMergeFileExt", show.output, "DrvDefJobMergeFileExt=qmp", ""},
      {"DrvDefJobMergePath2k", show.output, "DrvDefJobMergePath=<OS>\\Temp\\Qmp", ""},
      {"DrvDefPreviewPath2k", show.output, "DrvDefPreviewPath=<OS>\\Temp\\Preview", ""},
      {"PrinterInformation", settings_ini, "ORVEXINFO=TQDX Office 4500;monochrome laser;45 ppm", ""},
      {"the printer's UserCustomizePopup", show.output, "UserCustomizePopup", "REG_DWORD    0 (0x00000000)"},
      {"the printer's SpoolDirectory", show.output, "SpoolDirectory", "REG_SZ       \"C:\\Windows\\Temp\""},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(HasLine(c.output, c.start, c.end)) << c.what << "\n" << c.output;
  }
  // Installfiles1: the model's colour profile, copied into the data root.
  EXPECT_EQ(ReadFile(DriveFile("_tqdx/TQDX4500.qcm")), ReadFile(Shipped("data/model/TQDX4500.qcm")));
  EXPECT_FALSE(ReadFile(DriveFile("_tqdx/TQDX4500.qcm")).empty());
}

// The device models of the driver data ini decide which devices the query
// takes: the network model the ini lists answers like the printer itself,
// a model it does not list is not asked further.
TEST_F(DataRunsTest, TheDeviceQueryTakesTheModelsTheDataIniLists) {
  AddPrinter("TQDX Office 1", false);
  const struct {
    const char* printer;
    const char* model;
    const char* outcome;
  } cases[] = {
      {"Desk printer", "TQDX 4500", "the device configuration is known"},
      {"Network printer", "TQDX 4500N", "the device configuration is known"},
      {"Other printer", "TQDX 9500", "no device configuration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const ProgramRun add = Host("add-printer " + Quoted(c.printer));
    ASSERT_EQ(add.exit_code, 0) << add.output;
    const ProgramRun asked = DeviceAsked(c.printer, c.model);
    ASSERT_EQ(asked.exit_code, 0) << asked.output;
    EXPECT_TRUE(HasLine(asked.output, "device query", c.outcome)) << asked.output;
  }
}

// The sample installer ini's front-desk printer: what a setup program set
// for it is the printer's once it is added, and the keys used are gone.
TEST_F(DataRunsTest, TheSampleInstallerIniSetsUpTheFrontDeskPrinter) {
  AddPrinter("TQDX Office 3");
  const ProgramRun show = Host("show " + Quoted("TQDX Office 3"));
  ASSERT_EQ(show.exit_code, 0) << show.output;
  const struct {
    const char* key;
    const char* start;
    const char* end;
  } cases[] = {
      {"UserCustomizePopup", "UserCustomizePopup", "REG_DWORD    1 (0x00000001)"},
      {"SetUserCode", "UserCode ", "34 37 31 31 00 00 00 00 00"},
      {"SetUserID", "tdmUserID", "44 45 53 4b 30 33 00 00 00"},
      {"SetAuthenticationMode", "AuthenticationMode ", "01 00 00 00"},
      {"SetAuthenticationSecureMode", "AuthenticationSecureMode", "01 00 00 00"},
      {"SpoolDirectory", "SpoolDirectory", "REG_SZ       \"C:\\Windows\\Temp\""},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(HasLine(show.output, c.start, c.end)) << c.key << "\n" << show.output;
  }
  // The printer's section of the system's installer ini lost the keys the
  // driver applied; the other printer's section waits for its printer.
  const std::string installer_ini = ReadText(DriveFile("Windows/System32/TQDX.ini"));
  for (const char* key : {"UserCustomizePopup=", "SetUserCode=", "SetAuthenticationNetworkKey=", "SpoolDirectory="}) {
    EXPECT_EQ(installer_ini.find(key), std::string::npos) << key << "\n" << installer_ini;
  }
  EXPECT_NE(installer_ini.find("SetUserID=OFFICE01"), std::string::npos) << installer_ini;
}

// An installer's spool folder is outside input: only the full path of an
// existing folder in canonical form is taken, so that no ".." leads the
// intermediate files elsewhere.
TEST_F(DataRunsTest, AnInstallersSpoolFolderIsTakenOnlyInCanonicalForm) {
  AddPrinter("TQDX Office 1", false);
  const struct {
    const char* printer;
    const char* folder;
    const char* stored;  // the printer data's value, or nullptr for none
  } cases[] = {
      {"Plain", "C:\\Windows\\Temp", "\"C:\\Windows\\Temp\""},
      {"Closing backslash", "C:\\Windows\\Temp\\", "\"C:\\Windows\\Temp\\\""},
      {"System drive", "%SYSTEMDRIVE%\\Windows\\Temp", "\"C:\\Windows\\Temp\""},
      {"Climbing out", "C:\\Windows\\..\\..\\..\\..", nullptr},
      {"Climbing back", "C:\\Windows\\Temp\\..\\Temp", nullptr},
      {"Wildcard", "C:\\Windows\\Tem?", nullptr},
      {"Relative", "Windows\\Temp", nullptr},
      {"Missing folder", "C:\\NoSuchFolder", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    const std::string ini = WriteFile(std::string(c.printer) + ".ini", std::string("[") + c.printer +
                                                                           "]\r\nSpoolDirectory=" + c.folder + "\r\n");
    const ProgramRun add = Host("add-printer " + Quoted(c.printer) + " --install-ini " + Quoted(ini));
    ASSERT_EQ(add.exit_code, 0) << add.output;
    const ProgramRun show = Host("show " + Quoted(c.printer));
    ASSERT_EQ(show.exit_code, 0) << show.output;
    if (c.stored != nullptr) {
      EXPECT_TRUE(HasLine(show.output, "SpoolDirectory", std::string("REG_SZ       ") + c.stored)) << show.output;
    } else {
      EXPECT_FALSE(HasLine(show.output, "SpoolDirectory ")) << show.output;
    }
  }
}

// The German user interface: installed with --language gm, the driver's
// printers show the German language module's texts, take the German
// section of the driver data ini (its custom-size names) and print as
// before; a language the package has no help file for is refused before
// anything is installed.
TEST_F(DataRunsTest, TheDriverInstalledInGermanShowsTheGermanModule) {
  ASSERT_EQ(SetUpHost("init").exit_code, 0);
  const struct {
    const char* language;
    int exit_code;
    const char* said;
  } refusals[] = {
      {"fr", 1, "the package holds no help file TQDXFR.CHM"},
      {"german", 1, "--language takes a two-letter language code"},
  };
  for (const auto& r : refusals) {
    const ProgramRun install = Host(std::string("install-driver --language ") + r.language);
    EXPECT_EQ(install.exit_code, r.exit_code) << install.output;
    EXPECT_NE(install.output.find(r.said), std::string::npos) << install.output;
  }

  const ProgramRun install = Host("install-driver --language gm");
  ASSERT_EQ(install.exit_code, 0) << install.output;
  ASSERT_EQ(Host("add-printer " + Quoted("Drucker 1")).exit_code, 0);
  const ProgramRun show = Host("show " + Quoted("Drucker 1"));
  EXPECT_TRUE(HasLine(show.output, "Help file:", "TQDXGM.CHM")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "HelpFileName", "\"TQDXGM.CHM\"")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Custom paper sizes (10, language \"gm\")")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "0  \"Benutzerformat 1\"")) << show.output;

  // The first opening asks to check the options; once the device has
  // reported the hard disk that secure print waits on, the Preset page's
  // print type list reminds of the PIN when secure print is chosen.
  const ProgramRun first = Sheet("Drucker 1", "--document", "answer OK\ndismiss\n");
  EXPECT_TRUE(HasLine(first.output,
                      "message box \"Drucker 1\": \"Die Optionen des Druckers bestimmen, welche Voreinstellungen "
                      "passen. Prüfen Sie die installierbaren Optionen und klicken Sie dann auf OK.\" -> OK"))
      << first.output;
  ReportDevice("Drucker 1");
  ASSERT_FALSE(HasFatalFailure());
  const ProgramRun sheet = Sheet("Drucker 1", "--document", "select 2032 1\nanswer OK\n");
  EXPECT_TRUE(HasLine(sheet.output,
                      "message box \"Drucker 1\": \"Vertraulicher Druck: Geben Sie eine PIN mit 4 bis 8 Ziffern "
                      "ein. Sie brauchen sie am Bedienfeld des Druckers, um das Dokument freizugeben.\" -> OK"))
      << sheet.output;
  const std::vector<std::string> sets = PrintSets("Drucker 1");
  EXPECT_FALSE(sets.empty());
}

// The sample site's default setting file holds a section per language:
// a printer added under the driver installed in either language with the
// sample installer ini starts with the two presets and three quality sets,
// named in the driver's language (a setting file without the driver's
// language section gives none).
TEST_F(DataRunsTest, TheInstallerPresetsComeInTheDriversLanguage) {
  const struct {
    const char* language;
    std::vector<std::string> presets;
    std::vector<std::string> quality_sets;
  } cases[] = {
      {"us", {"Two-sided", "Landscape copies"}, {"Office documents", "Presentations", "Photographs"}},
      {"gm", {"Beidseitig", "Querformat-Kopien"}, {"B\xc3\xbc" "rodokumente", "Pr\xc3\xa4sentationen", "Fotos"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    ASSERT_EQ(SetUpHost("init").exit_code, 0);
    ASSERT_EQ(Host(std::string("install-driver --language ") + c.language).exit_code, 0);
    const ProgramRun add = Host("add-printer " + Quoted("TQDX Office 1") + " --install-ini " +
                                Quoted(Shipped("data/samples/install/TQDX.ini")));
    ASSERT_EQ(add.exit_code, 0) << add.output;
    const ProgramRun show = Host("show " + Quoted("TQDX Office 1"));
    ASSERT_EQ(show.exit_code, 0) << show.output;
    EXPECT_TRUE(HasLine(show.output, "Presets (2)")) << show.output;
    EXPECT_TRUE(HasLine(show.output, "Quality sets (3)")) << show.output;
    for (size_t i = 0; i < c.presets.size(); ++i)
      EXPECT_TRUE(HasLine(show.output, std::to_string(i) + "  \"" + c.presets[i] + "\"")) << show.output;
    for (size_t i = 0; i < c.quality_sets.size(); ++i)
      EXPECT_TRUE(HasLine(show.output, std::to_string(i) + "  \"" + c.quality_sets[i] + "\"")) << show.output;
  }
}

}  // namespace
}  // namespace tqdx::test
