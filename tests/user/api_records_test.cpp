// User runs of the settings API client against a printer the host
// installed: custom paper sizes given in the unit the printer shows (inches
// on a fresh printer of a US user, millimetres elsewhere), read back the
// same way, and values a status's item does not hold, which are refused and
// leave the status as it was.
#include <optional>
#include <sstream>
#include <string>

#include "platform/win32.h"
#include "user_run.h"

namespace tqdx::test {
namespace {

class ApiRecordsRunTest : public UserRunTest {
 protected:
  // A printer added with the sample installer ini while the user's country
  // is `country` (none: the locale's, United States); the country decides
  // the unit a fresh printer shows. The machine is set up on first use.
  void AddPrinterInCountry(const std::string& name, const char16_t* country) {
    if (!machine_ready_) {
      ASSERT_EQ(SetUpHost("init").exit_code, 0);
      ASSERT_EQ(SetUpHost("install-driver").exit_code, 0);
      machine_ready_ = true;
    }
    SetCountry(country);
    const ProgramRun add = Host("add-printer " + Quoted(name) + " --install-ini " +
                                Quoted(Shipped("data/samples/install/TQDX.ini")));
    ASSERT_EQ(add.exit_code, 0) << add.output;
  }

  bool machine_ready_ = false;
};

// A custom size set through the client in the printer's unit is taken and
// read back in that unit; a size given landscape comes back portrait; one
// beyond the printer's largest paper is refused and the paper stays. The
// millimetre row is the README's step.
TEST_F(ApiRecordsRunTest, CustomSizesInThePrintersUnit) {
  struct Case {
    const char* what;
    const char16_t* country;
    int width, length;
    bool taken;
    int read_width, read_length;
  };
  const Case cases[] = {
      {"inches: A5 in hundredths of an inch", nullptr, 583, 827, true, 583, 827},
      {"inches: given landscape", nullptr, 827, 583, true, 583, 827},
      {"inches: a postcard", nullptr, 400, 600, true, 400, 600},
      {"inches: wider than the largest paper", nullptr, 900, 1800, false, 0, 0},
      {"millimetres: the README's card", u"44", 2100, 1480, true, 1480, 2100},
      {"millimetres: 100 x 150 mm", u"44", 1000, 1500, true, 1000, 1500},
      {"millimetres: wider than the largest paper", u"44", 2300, 3000, false, 0, 0},
  };
  // One fresh printer of each unit; each run of the client works on a
  // handle of its own, so the cases do not see each other's sets.
  AddPrinterInCountry("Inches", nullptr);
  AddPrinterInCountry("Millimetres", u"44");
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string printer = c.country == nullptr ? "Inches" : "Millimetres";
    const ProgramRun run = Api(Quoted(printer) + " get PaperSize set PaperSize paper_size=256 width=" +
                               std::to_string(c.width) + " length=" + std::to_string(c.length) +
                               " get PaperSize devmode 4");
    const std::optional<long> paper_before = NumberField(run.output, "PaperSize: version", "paper_size");
    ASSERT_TRUE(paper_before.has_value()) << run.output;
    const auto after = [&run](const std::string& field) {
      return NumberField(run.output, "PaperSize: version", field, true);
    };
    if (c.taken) {
      EXPECT_EQ(run.exit_code, 0) << run.output;
      EXPECT_TRUE(HasLine(run.output, "PaperSize: set")) << run.output;
      EXPECT_EQ(after("paper_size"), 256) << run.output;
      EXPECT_EQ(after("width"), c.read_width) << run.output;
      EXPECT_EQ(after("length"), c.read_length) << run.output;
      EXPECT_EQ(NumberField(run.output, "devmode 4:", "paper"), 256) << run.output;
    } else {
      EXPECT_EQ(run.exit_code, 1) << run.output;
      EXPECT_TRUE(HasLine(run.output, "PaperSize: set refused (answer -1): error 7")) << run.output;
      EXPECT_EQ(after("paper_size"), paper_before) << run.output;
      EXPECT_EQ(NumberField(run.output, "devmode 4:", "paper"), paper_before) << run.output;
    }
  }
}

// A value the status's item does not list is refused with error 7, and the
// status reads back as it was (the staple type 99, and 65536, whose low
// 16 bits are the listed 0, were stored as 0 with the staple switched on).
TEST_F(ApiRecordsRunTest, ValuesTheItemDoesNotHoldAreRefused) {
  AddPrinter("P");
  const struct {
    const char* status;
    const char* fields;
  } cases[] = {
      {"Staple", "value=99 function_switch=1"},
      {"Staple", "value=65536 function_switch=1"},
      {"Orientation", "value=3"},
      {"DefaultSource", "value=65543"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + c.fields);
    const std::string status = c.status;
    const ProgramRun run =
        Api("P get " + status + " set " + status + " " + c.fields + " get " + status);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_TRUE(HasLine(run.output, status + ": set refused (answer -1): error 7")) << run.output;
    // The two reads around the refused set print the same line.
    std::istringstream lines(run.output);
    std::string first;
    std::string last;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(status + ": version", 0) != 0) continue;
      (first.empty() ? first : last) = line;
    }
    EXPECT_FALSE(first.empty()) << run.output;
    EXPECT_EQ(first, last) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
