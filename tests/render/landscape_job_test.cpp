// Duplex, N-up and staple settings survive the merge of a document's
// DEVMODE into the device's context whichever way the pages are turned,
// and reach the job header.
#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/devmode_sizes.h"
#include "render_fixture.h"

namespace tqdx::test {
namespace {

// dmDuplex of a public DEVMODE: one-sided, or binding on the paper's long
// or short edge.
constexpr uint32_t kSimplex = 1;
constexpr uint32_t kLongEdge = 2;
constexpr uint32_t kShortEdge = 3;

class LandscapeJobTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(InstallOutputLibrary()) << "the output library is not built";
  }

  // A document's DEVMODE: the model printer's own settings with the
  // given ones, as an application hands it to the engine.
  std::vector<uint8_t> DocumentDevmode(const std::vector<ItemSetting>& settings) {
    DriverContext* context = CreateFullContext(printer_, printer_, nullptr, kModeEntryPoint);
    EXPECT_NE(context, nullptr);
    if (context == nullptr) return {};
    for (const ItemSetting& setting : settings) SetItemValue(context, setting.item, setting.value);
    std::vector<uint8_t> devmode(context->devmode, context->devmode + kOutwardDevmodeSize);
    devmode[devmode_at::kMachineId] = GetModelMachineId();
    devmode[devmode_at::kDriverType] = GetModelDriverType();
    ReleaseDriverContextAs(context, kReleaseFree);
    return devmode;
  }
};

TEST_F(LandscapeJobTest, DuplexNupAndStapleReachTheHeaderInBothOrientations) {
  // Duplex type 1 binds the pages at their top: the short paper edge for
  // portrait pages, the long one for landscape pages; the public duplex
  // field says the same.
  struct Case {
    const char* name;
    uint32_t orientation, public_duplex, nup_type, nup_kind, switches;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"portrait duplex 2-up", 1, kShortEdge, 1, 1, 1,
       {"ORIENTATION = PORTRAIT", "DUPLEX = SHORTEDGE", "NUP = 2IN1P1", "STAPLE = TOPLEFT"}},
      {"landscape duplex 2-up", 2, kLongEdge, 1, 1, 1,
       {"ORIENTATION = LANDSCAPE", "DUPLEX = LONGEDGE", "NUP = 2IN1P1", "STAPLE = TOPLEFT"}},
      // 4-up keeps the landscape sheet, so the staple shows under its
      // landscape name too.
      {"landscape duplex 4-up", 2, kLongEdge, 33, 2, 1,
       {"ORIENTATION = LANDSCAPE", "DUPLEX = LONGEDGE", "NUP = 4IN1P1", "STAPLE = TOPLEFT"}},
      // Switched off, the types the settings still hold send nothing.
      {"landscape, every function off", 2, kSimplex, 1, 1, 0,
       {"ORIENTATION = LANDSCAPE", "DUPLEX = OFF", "NUP = OFF", "STAPLE = OFF"}},
  };
  DWORD job = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> devmode = DocumentDevmode({
        {items::dmOrientation, c.orientation},
        {items::dmDuplex, c.public_duplex},
        {items::tdmInOptionSupportDuplex, 1},
        {items::tdmOutOptionSupportSimple, 1},
        {items::tdmFuncSelectDuplex, c.switches},
        {items::tdmDuplexType, 1},
        {items::tdmFuncSelectNup, c.switches},
        {items::tdmNUPPOSTKind, c.nup_kind},
        {items::tdmNUPType, c.nup_type},
        {items::tdmFuncSelectStaple, c.switches},
        {items::tdmOutputTrayID, 1},
        {items::tdmStapleType, 1},
    });
    ASSERT_FALSE(devmode.empty());
    TestDevice& device = Enable({}, AsDevmode(const_cast<uint8_t*>(devmode.data())), OpenPrinterContext);
    ASSERT_NE(device.so, nullptr);
    ASSERT_TRUE(DrvStartDoc(device.so, nullptr, ++job));
    ASSERT_TRUE(PrintPages(device.so, 1));
    ASSERT_TRUE(DrvEndDoc(device.so, 0));

    const std::string stream = ReadJob(job);
    EXPECT_TRUE(CheckJob(stream).valid()) << Errors(CheckJob(stream));
    const auto blocks = SplitBlocks(stream);
    ASSERT_FALSE(blocks.empty());
    ASSERT_EQ(blocks[0].tag, 243);
    for (const std::string& line : c.lines) {
      EXPECT_NE(blocks[0].payload.find("@PJL SET " + line + " \r\n"), std::string::npos) << line << "\n"
                                                                                        << blocks[0].payload;
    }
    Disable(device);
  }
}

}  // namespace
}  // namespace tqdx::test
