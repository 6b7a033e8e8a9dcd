// The property-sheet entry points: the answer of every reason, the
// environment bytes each sheet sets, the pages each sheet adds, what a
// cancelled and an accepted sheet leave behind, refused opens that leave
// nothing behind, and the printer properties opened on their own.
//
// The sheets are driven here by a recording sheet host that plays the
// common property sheet's side reason by reason; the tests that need the
// real host and its pages run the sheet headless with scripted input.
#include "code64/ui64/entry/property_sheets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/store/registration_values.h"
#include "code64/common/store/setting_sections.h"
#include "code64/ui64/entry/document_properties.h"
#include "code64/ui64/entry/entry_contexts.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/base/text.h"
#include "platform/gdi/engine.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/shell/shell.h"
#include "platform/user/commctrl.h"
#include "platform/user/ui_script.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

// Output buffers are filled with this byte before a sheet runs. A buffer that still holds nothing
// else afterwards was not written, which is how OutputUntouched tells a sheet that handed nothing
// back.
constexpr uint8_t kSentinel = 0xA5;

// The common property sheet's side of a sheet: the reasons in the order the
// host gives them, the sheet function the driver calls back, the pages it
// added and the results it reported.
class RecordingHost {
 public:
  // hComPropSheet carries this object's address, so the static SheetFunction can find its host
  // again. lParamInit keeps only the address of the request, so the request must outlive the host.
  // UserData starts at zero, which makes context() null until INIT stores one.
  RecordingHost(PFNPROPSHEETUI entry, LPARAM request) : entry_(entry) {
    info_.cbSize = sizeof info_;
    info_.Version = PROPSHEETUI_INFO_VERSION;
    info_.Flags = PSUIINFO_UNICODE;
    info_.hComPropSheet = this;
    info_.pfnComPropSheet = &SheetFunction;
    info_.lParamInit = request;
  }
  // A test that leaves early through an ASSERT still ends its sheet here: a non-zero UserData
  // means INIT stored a context and no DESTROY has cleared it. After Close the context is null, so
  // DESTROY is not given twice. The pages go last, once the driver has finished with the sheet.
  ~RecordingHost() {
    if (info_.UserData != 0) Call(PROPSHEETUI_REASON_DESTROY);
    for (HPROPSHEETPAGE page : pages_) DestroyPropertySheetPage(page);
  }
  // A copy would still hand the driver the first object's address in hComPropSheet, and both
  // objects would destroy the same pages.
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  // The same info_ record serves each call, so what the driver wrote to UserData and Result for
  // one reason is there for the next. Only the reason changes between calls.
  LONG Call(WORD reason, LPARAM lparam = 0) {
    info_.Reason = reason;
    return entry_(&info_, lparam);
  }
  // The sheet's context between INIT and DESTROY.
  DriverContext* context() const { return reinterpret_cast<DriverContext*>(info_.UserData); }
  PROPSHEETUI_INFO& info() { return info_; }
  const std::vector<HPROPSHEETPAGE>& pages() const { return pages_; }
  const std::vector<LPARAM>& results() const { return results_; }
  // Must come before the call that adds pages, since SheetFunction looks at the flag as each page
  // arrives. Pages already taken stay in the list.
  void RefusePages() { refuse_pages_ = true; }
  // DESTROY as the host gives it after the user's OK or Cancel.
  LONG Close(bool accepted) {
    // Acceptance is told twice, in the engine's dialog_result and in DESTROY's parameter. The
    // first has to be written before the call, because the context is gone after it, and is left
    // out when INIT gave no context.
    if (context() != nullptr) context()->state->engine.dialog_result = accepted ? 1 : 0;
    return Call(PROPSHEETUI_REASON_DESTROY, accepted ? 1 : 0);
  }

 private:
  // The driver calls this through pfnComPropSheet. The answer for an added page is its handle, so
  // zero means refused. A refused page does not enter pages_, and the destructor therefore leaves
  // it alone: it is still the driver's to destroy.
  static LONG_PTR CALLBACK SheetFunction(HANDLE handle, UINT function, LPARAM first, LPARAM second) {
    auto* host = static_cast<RecordingHost*>(handle);
    switch (function) {
      case CPSFUNC_ADD_HPROPSHEETPAGE:
        if (host->refuse_pages_) return 0;
        host->pages_.push_back(reinterpret_cast<HPROPSHEETPAGE>(first));
        return first;
      case CPSFUNC_SET_RESULT:
        // The result word arrives in the second parameter. Each report is appended, so a test that
        // compares the list with a single CPSUI_OK also proves that the sheet reported just once.
        host->results_.push_back(second);
        return 1;
      default:
        return ERR_CPSUI_FUNCTION_NOT_IMPLEMENTED;
    }
  }

  PFNPROPSHEETUI entry_;
  PROPSHEETUI_INFO info_{};
  std::vector<HPROPSHEETPAGE> pages_;
  std::vector<LPARAM> results_;
  bool refuse_pages_ = false;
};

using PrinterData = std::map<std::u16string, std::pair<DWORD, std::vector<uint8_t>>>;

// Takes a snapshot of the printer's data for comparing before and after. The map orders values by
// name, so the order of enumeration does not matter, and the type is kept beside the bytes, so a
// value rewritten with another type counts as a change.
PrinterData ReadPrinterData(HANDLE printer) {
  PrinterData data;
  for (DWORD index = 0;; ++index) {
    WCHAR name[512] = {};
    std::vector<uint8_t> bytes(1 << 16);
    DWORD name_size = 0;
    DWORD type = 0;
    DWORD data_size = 0;
    // Both sizes passed in are in bytes: 1024 for the name's 512 characters and 65536 for the
    // data. The walk ends at the first answer other than success, normally the one for an index
    // past the last value.
    if (EnumPrinterDataW(printer, index, name, sizeof name, &name_size, &type, bytes.data(),
                         static_cast<DWORD>(bytes.size()), &data_size) != ERROR_SUCCESS) {
      break;
    }
    // Cut to the length reported for this value, so that a DWORD compares as four bytes and not as
    // the whole 64 KB buffer.
    bytes.resize(data_size);
    data[name] = {type, bytes};
  }
  return data;
}

// The printer's own DEVMODE (PRINTER_INFO_2), whole; empty without one.
std::vector<uint8_t> PrinterDevmode(HANDLE printer) {
  DWORD needed = 0;
  // Called without a buffer, this only reports the size needed. Its failure is expected and not
  // looked at.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  // Eight-byte elements give the alignment that the pointers in PRINTER_INFO_2W need. The count
  // rounds up and is at least one: 20 bytes needed give 20 / 8 + 1 = 3 elements, or 24 bytes.
  std::vector<uint64_t> block(needed / 8 + 1);
  if (!GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(block.data()), static_cast<DWORD>(block.size() * 8),
                   &needed)) {
    return {};
  }
  const DEVMODEW* devmode = reinterpret_cast<const PRINTER_INFO_2W*>(block.data())->pDevMode;
  if (devmode == nullptr) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(devmode);
  // pDevMode points into the block, which ends with this function, so the bytes are copied out.
  // The length takes the public part and the driver's private part together, so a change in either
  // shows in a comparison.
  return std::vector<uint8_t>(bytes, bytes + devmode->dmSize + devmode->dmDriverExtra);
}

// Creates the key if it is missing. A failed ASSERT in here ends only this helper, and the calling
// test goes on with the failure recorded. The caller removes the key when later cases must not see
// it.
void SetMachineDword(const char16_t* key_path, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// Gives each test one installed printer, the printer's present settings as the input DEVMODE and
// an output buffer of the same size filled with the sentinel. The request builders hand out raw
// pointers into these members, so the fixture must stay in place while a sheet is open.
class PropertySheetEntryTest : public tqdx::test::MachineRootTest {
 protected:
  // The order matters: the machine root comes first, the printer is installed in it, its name and
  // driver are recorded, and only then are its settings read, which needs the open printer.
  void SetUp() override {
    MachineRootTest::SetUp();
    printer_ = tqdx::test::InstallTestPrinter(name_);
    ASSERT_NE(printer_, nullptr);
    // The printer's initialisation recorded its name and driver, so that
    // the sheets find it not renamed.
    ASSERT_EQ(WritePrinterNameValue(printer_), 1);
    ASSERT_EQ(WriteDriverNameValue(printer_), 1);
    input_ = CurrentSettings();
    output_.assign(GetDevmodeSize(), kSentinel);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at a failed ASSERT, so the handle may still be null.
    // The printer is closed before the base class takes the machine root down.
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  std::vector<uint8_t> CurrentSettings() {
    std::vector<uint8_t> out(GetDevmodeSize());
    // DM_OUT_BUFFER alone, with no input DEVMODE, asks for the settings as the printer has them,
    // without showing a sheet. A failure is recorded but does not stop the test, which then works
    // on zeroed bytes.
    DOCUMENTPROPERTYHEADER header{sizeof(header), 0, printer_, name_.data(), nullptr, Devmode(out), 0, DM_OUT_BUFFER};
    EXPECT_EQ(DocumentPropertiesNoUi(&header, nullptr, false), 1);
    return out;
  }
  static DEVMODEW* Devmode(std::vector<uint8_t>& bytes) { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
  bool OutputUntouched() const {
    return std::all_of(output_.begin(), output_.end(), [](uint8_t b) { return b == kSentinel; });
  }

  // The request points at the present storage of input_ and output_. A test that assigns a new
  // input_ has to build its request afterwards, as the environment test does in each round.
  DOCUMENTPROPERTYHEADER DocumentRequest(DWORD fmode = DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER) {
    return DOCUMENTPROPERTYHEADER{sizeof(DOCUMENTPROPERTYHEADER), 0, printer_, name_.data(), Devmode(input_),
                                  Devmode(output_), static_cast<DWORD>(output_.size()), fmode};
  }
  DEVICEPROPERTYHEADER DeviceRequest(WORD flags = 0) {
    // This record has no place for a DEVMODE, so a device sheet starts from what the printer holds
    // and not from input_ or output_.
    return DEVICEPROPERTYHEADER{sizeof(DEVICEPROPERTYHEADER), flags, printer_, name_.data()};
  }

  std::u16string name_ = u"Sheet Printer";
  HANDLE printer_ = nullptr;
  std::vector<uint8_t> input_;
  std::vector<uint8_t> output_;
};

// ---------------------------------------------------------------- reasons

TEST_F(PropertySheetEntryTest, EveryReasonOfBothSheetsAnswersAsTheProtocolSays) {
  // Both sheets go through one script: reasons before INIT, INIT itself, the header, the icon, a
  // result, an unknown reason and the cancelled end. The two requests stand outside the loop
  // because each host keeps only their address.
  DOCUMENTPROPERTYHEADER document = DocumentRequest();
  DEVICEPROPERTYHEADER device = DeviceRequest();
  struct Sheet {
    const char* what;
    PFNPROPSHEETUI entry;
    LPARAM request;
  };
  const Sheet sheets[] = {
      {"document sheet", &DrvDocumentPropertySheetsBody, reinterpret_cast<LPARAM>(&document)},
      {"device sheet", &DrvDevicePropertySheetsBody, reinterpret_cast<LPARAM>(&device)},
  };
  for (const Sheet& sheet : sheets) {
    SCOPED_TRACE(sheet.what);
    RecordingHost host(sheet.entry, sheet.request);
    // Without a context every later reason fails.
    EXPECT_EQ(host.Call(PROPSHEETUI_REASON_GET_INFO_HEADER), -1);
    // A DESTROY before INIT is refused like any other reason, and the INIT below must still
    // succeed, so refused calls leave nothing that hinders a later open.
    EXPECT_EQ(host.Call(PROPSHEETUI_REASON_DESTROY), -1);

    ASSERT_EQ(host.Call(PROPSHEETUI_REASON_INIT), 1);
    DriverContext* context = host.context();
    ASSERT_NE(context, nullptr);

    PROPSHEETUI_INFO_HEADER header{};
    header.cbSize = sizeof header;
    EXPECT_EQ(host.Call(PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header)), 1);
    // The language module words the title with the printer's name, which
    // the common sheet then takes as it stands.
    EXPECT_EQ(header.Flags, PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE | PSUIHDRF_EXACT_PTITLE);
    ASSERT_NE(header.pTitle, nullptr);
    // With the fixture's printer the expected title is "Sheet Printer Properties".
    EXPECT_EQ(std::u16string(standin::WideView(header.pTitle)),
              std::u16string(standin::WideView(name_.data())) + u" Properties");
    EXPECT_EQ(header.hInst, GetDriverModule());
    EXPECT_EQ(header.IconID, kSheetIconId);

    PROPSHEETUI_GETICON_INFO icon{};
    // The sheet's icon is named by hInst and IconID in the header just filled, and a separate
    // request for an icon is answered with -1.
    EXPECT_EQ(host.Call(PROPSHEETUI_REASON_GET_ICON, reinterpret_cast<LPARAM>(&icon)), -1);
    SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, nullptr, CPSUI_RESTARTWINDOWS};
    EXPECT_EQ(host.Call(PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result)), 1);
    // The value passed with SET_RESULT lands in the host's Result field. It does not last: the
    // cancelled DESTROY below replaces it with CPSUI_CANCEL.
    EXPECT_EQ(host.info().Result, static_cast<ULONG_PTR>(CPSUI_RESTARTWINDOWS));
    EXPECT_EQ(host.Call(77), 1);  // a reason the protocol may add later
    // An unknown reason is answered with 1 and must leave the sheet open, still on the same
    // context.
    EXPECT_EQ(host.context(), context);

    EXPECT_EQ(host.Close(false), 1);
    EXPECT_EQ(host.context(), nullptr);
    EXPECT_EQ(host.info().Result, static_cast<ULONG_PTR>(CPSUI_CANCEL));
  }
}

TEST_F(PropertySheetEntryTest, RequestsWithoutTheirRecordsAreRefused) {
  EXPECT_EQ(DrvDevicePropertySheetsBody(nullptr, 0), -1);
  RecordingHost device(&DrvDevicePropertySheetsBody, 0);
  EXPECT_EQ(device.Call(PROPSHEETUI_REASON_INIT), -1);
  RecordingHost document(&DrvDocumentPropertySheetsBody, 0);
  EXPECT_EQ(document.Call(PROPSHEETUI_REASON_INIT), -1);
  // A refused INIT must leave UserData at zero. The host's destructor goes by that field and would
  // otherwise send DESTROY for a sheet that never opened.
  EXPECT_EQ(document.context(), nullptr);
  // A printer that cannot be read fails before any context exists.
  DEVICEPROPERTYHEADER bogus{sizeof(DEVICEPROPERTYHEADER), 0, reinterpret_cast<HANDLE>(0x5151), nullptr};
  RecordingHost unreadable(&DrvDevicePropertySheetsBody, reinterpret_cast<LPARAM>(&bogus));
  EXPECT_EQ(unreadable.Call(PROPSHEETUI_REASON_INIT), -1);
  EXPECT_EQ(unreadable.context(), nullptr);
}

// ---------------------------------------------------------------- environment bytes

TEST_F(PropertySheetEntryTest, EachSheetSetsItsEnvironmentBytes) {
  // Each case names only what differs from its sheet's usual bytes. The document flag decides
  // which request is used, so fmode counts for document sheets and flags for device sheets.
  struct Case {
    const char* what;
    bool document;
    DWORD fmode;      // document sheet
    WORD flags;       // device sheet
    bool plugins;     // the companion utilities' install marks are present
    bool claims;      // the input DEVMODE claims both plug-ins and a user code
    std::map<ItemNumber, int> changes;  // from the sheet's usual bytes
  };
  // The two user-code items are missing here on purpose of the comparison: only listed items are
  // checked, so this test says nothing about them for the device sheet.
  const std::map<ItemNumber, int> device_bytes = {
      {items::tdmTSE, 0},         {items::tdmAdmin, 1},          {items::tdmOSKind, 2},
      {items::tdmCallSrc, 1},     {items::tdmPropertyType, 1},   {items::tdmNoPermission, 0},
      {items::tdmVXInstalled, 0}, {items::tdmPLInstalled, 0},
  };
  const std::map<ItemNumber, int> document_bytes = {
      {items::tdmTSE, 0},         {items::tdmAdmin, 1},          {items::tdmOSKind, 2},
      {items::tdmCallSrc, 0},     {items::tdmPropertyType, 0},   {items::tdmNoPermission, 0},
      {items::tdmVXInstalled, 0}, {items::tdmPLInstalled, 0},    {items::tdmUserCodeGet, 0},
      {items::tdmUserCodeDLL, 0},
  };
  const DWORD prompt = DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER;
  const std::map<ItemNumber, int> plugins = {{items::tdmVXInstalled, 1}, {items::tdmPLInstalled, 1}};
  const Case cases[] = {
      {"device sheet", false, 0, 0, false, false, {}},
      {"device sheet without permission", false, 0, DPS_NOPERMISSION, false, false, {{items::tdmNoPermission, 1}}},
      {"device sheet with the plug-ins installed", false, 0, 0, true, false, plugins},
      {"document sheet", true, prompt, 0, false, false, {}},
      {"document sheet for the user's defaults", true, prompt | DM_USER_DEFAULT, 0, false, false,
       {{items::tdmCallSrc, 1}}},
      {"document sheet without permission", true, prompt | DM_NOPERMISSION, 0, false, false,
       {{items::tdmNoPermission, 1}}},
      {"document sheet whose input claims plug-ins and a user code", true, prompt, 0, false, true, {}},
      {"document sheet with the plug-ins installed", true, prompt, 0, true, false, plugins},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Read afresh in each round because the case with claims writes into input_. Without this the
    // next case, which expects both plug-in bytes to be 1, could pass on the bytes left there
    // instead of the install marks.
    input_ = CurrentSettings();
    if (c.plugins) {
      SetMachineDword(u"Software\\ORVEX\\Quillbend\\Jobclasp", u"INSTALL_COUNT", 1);
      SetMachineDword(u"Software\\ORVEX\\Quillbend\\Preview", u"VERSION", 3);
    }
    if (c.claims) {
      for (ItemNumber item :
           {items::tdmVXInstalled, items::tdmPLInstalled, items::tdmUserCodeGet, items::tdmUserCodeDLL}) {
        // The item's dictionary offset counts from the start of the DEVMODE, so the claim is
        // planted straight in the caller's bytes. The case lists no changes, which means all four
        // items must read 0 once the sheet is open: the sheet sets them itself and does not take
        // the caller's word.
        input_[FindItem(nullptr, item)->offset] = 1;
      }
    }
    DOCUMENTPROPERTYHEADER document = DocumentRequest(c.fmode);
    DEVICEPROPERTYHEADER device = DeviceRequest(c.flags);
    RecordingHost host(c.document ? &DrvDocumentPropertySheetsBody : &DrvDevicePropertySheetsBody,
                       c.document ? reinterpret_cast<LPARAM>(&document) : reinterpret_cast<LPARAM>(&device));
    ASSERT_EQ(host.Call(PROPSHEETUI_REASON_INIT), 1);
    std::map<ItemNumber, int> expected = c.document ? document_bytes : device_bytes;
    // For the user's defaults, for example, tdmCallSrc goes from the document sheet's usual 0 to 1
    // while the other nine items keep their expected values.
    for (const auto& [item, value] : c.changes) expected[item] = value;
    for (const auto& [item, value] : expected) {
      const char16_t* name = GetItemName(nullptr, item);
      // Item names are char16_t, and the failure message needs char. Copying them unit by unit is
      // enough for plain ASCII names.
      EXPECT_EQ(GetItemValue(host.context(), item), static_cast<ItemValue>(value))
          << std::string(name, name + std::char_traits<char16_t>::length(name));
    }
    EXPECT_EQ(host.context()->state->sheet.kind, c.document ? kSheetDocument : kSheetDevice);
    host.Close(false);
    // The marks are removed so that the next case starts without plug-ins. For cases that set none
    // the keys are absent, and the failing answer is ignored.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\ORVEX\\Quillbend\\Jobclasp");
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\ORVEX\\Quillbend\\Preview");
  }
}

TEST_F(PropertySheetEntryTest, AnInstallerChosenLanguageIsTakenWhenTheSheetOpens) {
  // The device sheet merges no caller's DEVMODE, whose own language would
  // stand over the preferences.
  WCHAR path[MAX_PATH] = {};
  ASSERT_TRUE(BuildDataRootPathForPrinter(path, MAX_PATH, kFirstUsePreferencesFileName, printer_)[0] != 0);
  DEVICEPROPERTYHEADER request = DeviceRequest();
  ItemValue untouched = 0;
  {
    // This sheet opens before the test writes any preference and so shows the language used
    // without one. The third case below must come back to that value. The block ends the reference
    // sheet before the others open.
    RecordingHost reference(&DrvDevicePropertySheetsBody, reinterpret_cast<LPARAM>(&request));
    ASSERT_EQ(reference.Call(PROPSHEETUI_REASON_INIT), 1);
    untouched = GetItemValue(reference.context(), items::tdmLanguageID);
    reference.Close(false);
  }
  struct Case {
    const char16_t* done;      // "TqdxInstDone"
    const char16_t* language;  // "DispLang"
    ItemValue expected;
  };
  // In the second case 257 is 0x101, whose low byte is 1 and reads as done, and 262 is 0x106,
  // whose low byte is 6. In the third case the 7 makes the sheet pass over the language although
  // it is a valid one.
  const Case cases[] = {
      {u"1", u"4", 4},          // the installer chose German
      {u"257", u"262", 6},      // only the low bytes count: French
      {u"7", u"4", untouched},  // neither done nor to be applied
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "expected language " << c.expected);
    std::u16string folder(path);
    // The preferences file needs its folder. The answer is ignored because the folder is already
    // there from the second round on. The printer's name is the section in which both values are
    // written.
    CreateDirectoryW(folder.substr(0, folder.rfind(u'\\')).c_str(), nullptr);
    ASSERT_TRUE(WritePrivateProfileStringW(name_.c_str(), u"TqdxInstDone", c.done, path));
    ASSERT_TRUE(WritePrivateProfileStringW(name_.c_str(), u"DispLang", c.language, path));
    RecordingHost host(&DrvDevicePropertySheetsBody, reinterpret_cast<LPARAM>(&request));
    ASSERT_EQ(host.Call(PROPSHEETUI_REASON_INIT), 1);
    EXPECT_EQ(GetItemValue(host.context(), items::tdmLanguageID), c.expected);
    host.Close(false);
  }
}

// ---------------------------------------------------------------- closing

TEST_F(PropertySheetEntryTest, ACancelledSheetChangesNoDevmodeByteAndNoPrinterData) {
  // All three snapshots are taken before either sheet opens and compared after both have closed,
  // so a change made by either one shows.
  const PrinterData data_before = ReadPrinterData(printer_);
  const std::vector<uint8_t> devmode_before = PrinterDevmode(printer_);
  const std::vector<uint8_t> input_before = input_;
  {
    DOCUMENTPROPERTYHEADER request = DocumentRequest();
    RecordingHost host(&DrvDocumentPropertySheetsBody, reinterpret_cast<LPARAM>(&request));
    ASSERT_EQ(host.Call(PROPSHEETUI_REASON_INIT), 1);
    SetItemValue(host.context(), items::dmCopies, 5);  // the user's change, then Cancel
    EXPECT_EQ(host.Close(false), 1);
    // A cancelled sheet makes no CPSFUNC_SET_RESULT call at all. The host learns of the cancel
    // only from the Result field.
    EXPECT_TRUE(host.results().empty());
    EXPECT_EQ(host.info().Result, static_cast<ULONG_PTR>(CPSUI_CANCEL));
  }
  {
    DEVICEPROPERTYHEADER request = DeviceRequest();
    RecordingHost host(&DrvDevicePropertySheetsBody, reinterpret_cast<LPARAM>(&request));
    ASSERT_EQ(host.Call(PROPSHEETUI_REASON_INIT), 1);
    SetItemValue(host.context(), items::dmCopies, 5);
    // Two kinds of setting are changed: the copies belong to the DEVMODE, while an accepted sheet
    // stores tdmLogging in the printer data as "Logging". A leak into either store would therefore
    // be seen below.
    SetItemValue(host.context(), items::tdmLogging, 3);
    EXPECT_EQ(host.Close(false), 1);
    EXPECT_TRUE(host.results().empty());
  }
  EXPECT_TRUE(OutputUntouched());
  EXPECT_EQ(input_, input_before);
  EXPECT_EQ(PrinterDevmode(printer_), devmode_before);
  EXPECT_EQ(ReadPrinterData(printer_), data_before);
}

TEST_F(PropertySheetEntryTest, AnAcceptedDocumentSheetHandsItsSettingsToTheCaller) {
  DOCUMENTPROPERTYHEADER request = DocumentRequest();
  RecordingHost host(&DrvDocumentPropertySheetsBody, reinterpret_cast<LPARAM>(&request));
  ASSERT_EQ(host.Call(PROPSHEETUI_REASON_INIT), 1);
  SetItemValue(host.context(), items::dmCopies, 4);
  // Shows that the item took the new value while the sheet was open, so a wrong count in the
  // output can only come from the way the sheet closes.
  ASSERT_EQ(GetItemValue(host.context(), items::dmCopies), 4u);
  EXPECT_EQ(host.Close(true), 1);
  EXPECT_EQ(host.results(), std::vector<LPARAM>{CPSUI_OK});
  EXPECT_EQ(host.info().Result, static_cast<ULONG_PTR>(CPSUI_OK));
  const DEVMODEW* out = Devmode(output_);
  // The two sizes together must cover the whole DEVMODE: the caller gets the driver's private part
  // as well as the public one.
  EXPECT_EQ(out->dmSize + out->dmDriverExtra, GetDevmodeSize());
  EXPECT_EQ(out->dmCopies, 4);

  // Without DM_OUT_BUFFER the caller asked for nothing back.
  output_.assign(GetDevmodeSize(), kSentinel);
  DOCUMENTPROPERTYHEADER keep = DocumentRequest(DM_IN_BUFFER | DM_IN_PROMPT);
  RecordingHost no_output(&DrvDocumentPropertySheetsBody, reinterpret_cast<LPARAM>(&keep));
  ASSERT_EQ(no_output.Call(PROPSHEETUI_REASON_INIT), 1);
  SetItemValue(no_output.context(), items::dmCopies, 4);
  EXPECT_EQ(no_output.Close(true), 1);
  // The result is still OK with no output requested, since it tells how the user ended the sheet
  // and not whether settings were copied.
  EXPECT_EQ(no_output.info().Result, static_cast<ULONG_PTR>(CPSUI_OK));
  EXPECT_TRUE(OutputUntouched());
}

TEST_F(PropertySheetEntryTest, AnAcceptedDeviceSheetStoresThePrintersSettings) {
  DEVICEPROPERTYHEADER request = DeviceRequest();
  RecordingHost host(&DrvDevicePropertySheetsBody, reinterpret_cast<LPARAM>(&request));
  ASSERT_EQ(host.Call(PROPSHEETUI_REASON_INIT), 1);
  SetItemValue(host.context(), items::tdmLogging, 3);
  EXPECT_EQ(host.Close(true), 1);
  EXPECT_EQ(host.results(), std::vector<LPARAM>{CPSUI_OK});
  const PrinterData stored = ReadPrinterData(printer_);
  ASSERT_EQ(stored.count(u"Logging"), 1u);
  // The value is stored as a four-byte little-endian number, so 3 becomes the bytes 3, 0, 0, 0.
  EXPECT_EQ(stored.at(u"Logging").second, (std::vector<uint8_t>{3, 0, 0, 0}));
}

TEST_F(PropertySheetEntryTest, NoSheetStartsFromWhatAnEarlierSheetLeftInItsContext) {
  standin::UseFakeClock(1000);  // a parked context would still be young
  // A cancelled device sheet, then an accepted document sheet whose copies
  // are the application's; neither shows in the device sheet after them.
  {
    DEVICEPROPERTYHEADER request = DeviceRequest();
    RecordingHost host(&DrvDevicePropertySheetsBody, reinterpret_cast<LPARAM>(&request));
    ASSERT_EQ(host.Call(PROPSHEETUI_REASON_INIT), 1);
    SetItemValue(host.context(), items::tdmLogging, 3);
    SetItemValue(host.context(), items::dmCopies, 7);
    host.Close(false);
  }
  {
    DOCUMENTPROPERTYHEADER request = DocumentRequest();
    RecordingHost host(&DrvDocumentPropertySheetsBody, reinterpret_cast<LPARAM>(&request));
    ASSERT_EQ(host.Call(PROPSHEETUI_REASON_INIT), 1);
    SetItemValue(host.context(), items::dmCopies, 9);
    host.Close(true);
    ASSERT_EQ(Devmode(output_)->dmCopies, 9);
  }
  DEVICEPROPERTYHEADER request = DeviceRequest();
  RecordingHost host(&DrvDevicePropertySheetsBody, reinterpret_cast<LPARAM>(&request));
  ASSERT_EQ(host.Call(PROPSHEETUI_REASON_INIT), 1);
  EXPECT_NE(GetItemValue(host.context(), items::tdmLogging), 3u);
  // input_ was read from the printer in SetUp, and neither earlier sheet stored anything there.
  // The copies must match it, so both the cancelled 7 and the application's 9 would fail here.
  EXPECT_EQ(GetItemValue(host.context(), items::dmCopies), static_cast<ItemValue>(Devmode(input_)->dmCopies));
  host.Close(false);
  standin::UseRealClock();
}

// ---------------------------------------------------------------- refused opens

TEST_F(PropertySheetEntryTest, AnOpenThatFailsAnywhereLeavesNoContextAndTheCallersBuffersAsTheyWere) {
  // Every heap allocation of the open fails in turn (the merge's among
  // them), until the open gets through.
  const std::vector<uint8_t> input_before = input_;
  const PrinterData data_before = ReadPrinterData(printer_);
  for (bool document : {true, false}) {
    SCOPED_TRACE(document ? "document sheet" : "device sheet");
    bool opened = false;
    // The counter says how many allocations succeed before one fails: 0 fails the first, 1 the
    // second, and so on. The loop ends with the first INIT that answers 1. The limit of 4000 keeps
    // an open that never succeeds from looping for ever, and the check of opened after the loop
    // then reports it.
    for (int successes = 0; successes < 4000 && !opened; ++successes) {
      SCOPED_TRACE(testing::Message() << "allocation " << successes << " fails");
      DOCUMENTPROPERTYHEADER document_request = DocumentRequest();
      DEVICEPROPERTYHEADER device_request = DeviceRequest();
      RecordingHost host(document ? &DrvDocumentPropertySheetsBody : &DrvDevicePropertySheetsBody,
                         document ? reinterpret_cast<LPARAM>(&document_request)
                                  : reinterpret_cast<LPARAM>(&device_request));
      // Set only after the requests and the host exist, so that the failure falls within INIT.
      standin::InjectAllocationFailure(successes, 1);
      const LONG answer = host.Call(PROPSHEETUI_REASON_INIT);
      // Switched off before anything else runs, since closing the sheet and comparing the buffers
      // must not meet a failure left over from the open.
      standin::InjectAllocationFailure(-1);
      if (answer == 1) {
        opened = true;
        ASSERT_NE(host.context(), nullptr);
        EXPECT_EQ(host.Close(false), 1);
      } else {
        ASSERT_EQ(answer, -1);
        // The failed open must have taken its context back itself. With none in UserData, the host
        // cannot end the sheet, and DESTROY is refused as it is before any INIT.
        EXPECT_EQ(host.context(), nullptr);
        EXPECT_EQ(host.Call(PROPSHEETUI_REASON_DESTROY), -1);
      }
      // These are ASSERTs so that the first bad round ends the test instead of repeating the same
      // failure for each later allocation. The trace names the allocation that failed.
      ASSERT_TRUE(OutputUntouched());
      ASSERT_EQ(input_, input_before);
    }
    EXPECT_TRUE(opened);
  }
  EXPECT_EQ(ReadPrinterData(printer_), data_before);
}

// ---------------------------------------------------------------- pages

TEST_F(PropertySheetEntryTest, EachSheetAddsItsFlaggedPagesInTableOrder) {
  DOCUMENTPROPERTYHEADER document = DocumentRequest();
  DEVICEPROPERTYHEADER device = DeviceRequest();
  struct Case {
    const char* what;
    PFNPROPSHEETUI entry;
    LPARAM request;
    uint16_t sheet_bit;
    std::vector<uint16_t> pages;
  };
  const Case cases[] = {
      {"device sheet", &DrvDevicePropertySheetsBody, reinterpret_cast<LPARAM>(&device), kSheetBitDevice,
       {1011, 1008, 1015, 4019}},
      {"document sheet", &DrvDocumentPropertySheetsBody, reinterpret_cast<LPARAM>(&document), kSheetBitDocument,
       {1001, 1002, 1003, 1004, 1005, 1006, 1010, 4023}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost host(c.entry, c.request);
    ASSERT_EQ(host.Call(PROPSHEETUI_REASON_INIT), 1);
    // The ids come from the context of the open sheet, and the number of pages the host received
    // during INIT is checked against them further down.
    const std::vector<uint16_t> shown = SheetPageIds(host.context(), c.sheet_bit);
    if (GetStaticPageTable()->count == 0) {
      EXPECT_TRUE(shown.empty());
    } else {
      // The model's rules may exclude a page; none appears that is not the
      // sheet's, and the order is the table's.
      EXPECT_TRUE(std::includes(c.pages.begin(), c.pages.end(), shown.begin(), shown.end(),
                                [&](uint16_t a, uint16_t b) {
                                  // Compares by place in the expected list and not by number: on
                                  // the device sheet 1011 comes before 1008. An id that is not in
                                  // the list gets the end position, matches no expected page and
                                  // makes the check fail.
                                  return std::find(c.pages.begin(), c.pages.end(), a) <
                                         std::find(c.pages.begin(), c.pages.end(), b);
                                }));
      EXPECT_EQ(shown, c.pages);
    }
    EXPECT_EQ(host.pages().size(), shown.size());
    // Adding pages must not count as an answer: the result stays 0 until the user ends the sheet.
    EXPECT_EQ(host.context()->state->engine.dialog_result, 0);
    host.Close(false);
  }
}

TEST_F(PropertySheetEntryTest, PagesTheSheetRefusesAreNotCountedAndNotLeaked) {
  DOCUMENTPROPERTYHEADER request = DocumentRequest();
  RecordingHost host(&DrvDocumentPropertySheetsBody, reinterpret_cast<LPARAM>(&request));
  // Set before INIT, so the pages offered while the sheet opens are refused as well. INIT still
  // answers 1, since a sheet without pages is not a failed open.
  host.RefusePages();
  ASSERT_EQ(host.Call(PROPSHEETUI_REASON_INIT), 1);
  EXPECT_EQ(AddPropertyPages(host.context(), kSheetBitDocument), 0);
  EXPECT_TRUE(host.pages().empty());
  // Without a sheet function there is nowhere to add pages.
  DriverContext* context = host.context();
  const PFNCOMPROPSHEET kept = context->state->sheet.com_prop_sheet;
  context->state->sheet.com_prop_sheet = nullptr;
  EXPECT_EQ(AddPropertyPages(context, kSheetBitDocument), 0);
  // Put back so that the close finds the sheet record as INIT left it.
  context->state->sheet.com_prop_sheet = kept;
  EXPECT_EQ(AddPropertyPages(nullptr, kSheetBitDocument), 0);
  host.Close(false);
}

// ---------------------------------------------------------------- a reused context

TEST_F(PropertySheetEntryTest, AReusedContextStartsItsSheetWithoutWhatItsDialogsLeft) {
  // The clock is held so that the context parked below does not age before the document sheet asks
  // for one.
  standin::UseFakeClock(1000);
  // A context of another entry point of the sheets' kind, parked after its
  // dialogs ended in the middle of things.
  DriverContext* parked = OpenEntryContext(EntryKind::kPrinterService, printer_, 0, nullptr);
  ASSERT_NE(parked, nullptr);
  SheetEngineState& dirty = parked->state->engine;
  // Each field gets a value other than the zero a new sheet starts with, so a field that is not
  // reset on reuse shows up in the checks below.
  dirty.first_page_id = 4042;
  dirty.current_page_id = 4042;
  dirty.dialog_result = 1;
  dirty.pending_alert = 1;
  dirty.refresh_guard = 1;
  dirty.applying = 1;
  dirty.hide_cancel = 1;
  parked->state->sheet.applied = 1;
  ASSERT_NE(parked->pages, nullptr);
  const bool has_pages = parked->pages->count > 0;
  if (has_pages) {
    // Any non-null value would do: the test only looks whether the reopened sheet has set the
    // handle back to null.
    parked->pages->pages[0].window = reinterpret_cast<HWND>(0x1234);
    parked->pages->pages[0].modal = 1;
  }
  // Closing parks the context instead of freeing it. From here on the test uses the pointer only
  // to recognise the same context again.
  CloseEntryContext(EntryKind::kPrinterService, parked);

  DOCUMENTPROPERTYHEADER request = DocumentRequest();
  RecordingHost host(&DrvDocumentPropertySheetsBody, reinterpret_cast<LPARAM>(&request));
  ASSERT_EQ(host.Call(PROPSHEETUI_REASON_INIT), 1);
  // The checks below mean something only if this holds. A newly made context would have clean
  // fields anyway and would pass them without any reset having happened.
  ASSERT_EQ(host.context(), parked) << "the parked context was not reused";
  const SheetEngineState& engine = host.context()->state->engine;
  EXPECT_EQ(engine.first_page_id, 0);
  EXPECT_EQ(engine.current_page_id, 0);
  EXPECT_EQ(engine.dialog_result, 0);
  EXPECT_EQ(engine.pending_alert, 0);
  EXPECT_EQ(engine.refresh_guard, 0);
  EXPECT_EQ(engine.applying, 0);
  EXPECT_EQ(engine.hide_cancel, 0);
  EXPECT_EQ(host.context()->state->sheet.applied, 0);
  if (has_pages) {
    EXPECT_EQ(host.context()->pages->pages[0].window, nullptr);
    EXPECT_EQ(host.context()->pages->pages[0].modal, 0);
  }
  host.Close(false);
  standin::UseRealClock();
}

// ---------------------------------------------------------------- help COM

TEST_F(PropertySheetEntryTest, HtmlHelpHoldsComForTheSheetOnlyOnOlderSystems) {
  struct Case {
    const char* what;
    DWORD major;
    int depth_while_open;
  };
  // Version 5.1 must hold COM once while a sheet is open, and version 10.0 not at all.
  const Case cases[] = {{"Windows XP", 5, 1}, {"current system", 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standin::VersionSettings version;
    version.major = c.major;
    version.minor = c.major == 5 ? 1 : 0;
    standin::SetVersionSettings(version);
    // The driver remembers what it learned about the system. Without this call the sheets would go
    // by the version seen earlier and not by the one just set.
    ResetEnvironmentCaches();
    for (bool document : {true, false}) {
      DOCUMENTPROPERTYHEADER document_request = DocumentRequest();
      DEVICEPROPERTYHEADER device_request = DeviceRequest();
      RecordingHost host(document ? &DrvDocumentPropertySheetsBody : &DrvDevicePropertySheetsBody,
                         document ? reinterpret_cast<LPARAM>(&document_request)
                                  : reinterpret_cast<LPARAM>(&device_request));
      ASSERT_EQ(host.Call(PROPSHEETUI_REASON_INIT), 1);
      EXPECT_EQ(standin::ComInitializationDepth(), c.depth_while_open);
      host.Close(false);
      // Closing must give back exactly what the open took. A missing release would also add up
      // from one sheet to the next and spoil the depth expected for the following one.
      EXPECT_EQ(standin::ComInitializationDepth(), 0);
    }
  }
  // The default version is restored and the remembered one dropped, so that later tests in the
  // process do not run as the last case's system.
  standin::SetVersionSettings(standin::VersionSettings{});
  ResetEnvironmentCaches();
}

// ---------------------------------------------------------------- printer properties

// A sheet host put in place of the common property sheet's: it records the
// request and runs the driver's entry as far as its test asks.
struct FakeHostRun {
  WORD header_flags = 0;
  // Starts as a non-null marker. The request's title is expected to be null, and this tells a null
  // that was recorded from a host that was not called.
  LPWSTR title = reinterpret_cast<LPWSTR>(1);
  LONG answer = CPSUI_OK;
  DWORD result_word = CPSUI_OK;
  // When false, the caller's result word is left as the caller set it, as a host does that fails
  // before it has a result.
  bool writes_result = true;
};
// Global because the replaced host function is a plain function with no object of its own. Each
// run assigns a new FakeHostRun first, so nothing recorded earlier is taken for the present run.
FakeHostRun g_fake_host;

// The driver's entry is passed in but not called, so no sheet opens. The tests using this function
// look only at the request PrinterPropertiesBody builds and at how it turns the answer and the
// result word into TRUE or FALSE.
LONG FakeCommonPropertySheetUIW(HWND, PFNPROPSHEETUI, LPARAM lparam, DWORD* result) {
  const auto* header = reinterpret_cast<const DEVICEPROPERTYHEADER*>(lparam);
  g_fake_host.header_flags = header->Flags;
  g_fake_host.title = header->pszPrinterName;
  if (g_fake_host.writes_result && result != nullptr) *result = g_fake_host.result_word;
  return g_fake_host.answer;
}

class PrinterPropertiesTest : public PropertySheetEntryTest {
 protected:
  void TearDown() override {
    // The module registration lasts beyond the test, so the real function goes back in before the
    // base class cleans up. Tests that run the real sheet host depend on it.
    Install(&CommonPropertySheetUIW);
    PropertySheetEntryTest::TearDown();
  }
  static void Install(decltype(&CommonPropertySheetUIW) function) {
    // Replaces the whole entry for the module. A null function leaves the export name with a null
    // address, which the first case below uses as a system without a sheet host.
    standin::RegisterBuiltinModule(
        u"compstui.dll",
        {{"CommonPropertySheetUIW", reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function))}});
  }
};

TEST_F(PrinterPropertiesTest, AnswersTrueOnlyWhenTheSheetRanAndReportedAResult) {
  struct Case {
    const char* what;
    bool host_present;
    LONG answer;
    DWORD result_word;
    bool writes_result;
    BOOL expected;
  };
  // Only a run that answers CPSUI_OK and reports CPSUI_OK gives TRUE. The two error cases write no
  // result, so the body must not mistake its own starting value for an accepted sheet.
  const Case cases[] = {
      {"no sheet host", false, 0, 0, false, FALSE},
      {"accepted", true, CPSUI_OK, CPSUI_OK, true, TRUE},
      {"cancelled", true, CPSUI_CANCEL, CPSUI_CANCEL, true, FALSE},
      {"no page", true, ERR_CPSUI_NO_PROPSHEETPAGE, 0, false, FALSE},
      {"the sheet failed to run", true, ERR_CPSUI_GETLASTERROR, 0, false, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install(c.host_present ? &FakeCommonPropertySheetUIW : nullptr);
    g_fake_host = FakeHostRun{};
    g_fake_host.answer = c.answer;
    g_fake_host.result_word = c.result_word;
    g_fake_host.writes_result = c.writes_result;
    EXPECT_EQ(PrinterPropertiesBody(nullptr, printer_), c.expected);
  }
}

TEST_F(PrinterPropertiesTest, AUserWhoCannotWriteThePrinterGetsTheSheetReadOnly) {
  Install(&FakeCommonPropertySheetUIW);
  g_fake_host = FakeHostRun{};
  ASSERT_TRUE(PrinterPropertiesBody(nullptr, printer_));
  // The fixture's handle may write the printer, so no flag restricts the sheet, and the request
  // names no printer.
  EXPECT_EQ(g_fake_host.header_flags, 0);
  EXPECT_EQ(g_fake_host.title, nullptr);
  DWORD permission = 0;
  DWORD type = 0;
  DWORD needed = 0;
  ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"Permission"), &type, reinterpret_cast<LPBYTE>(&permission),
                            sizeof permission, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(permission, 1u);

  // This handle may only print, not change the printer. Opened under the same name, it must lead
  // to DPS_NOPERMISSION in the request, so the rights of the handle decide and not the printer.
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE user_printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name_.data(), &user_printer, &use));
  g_fake_host = FakeHostRun{};
  PrinterPropertiesBody(nullptr, user_printer);
  EXPECT_EQ(g_fake_host.header_flags, DPS_NOPERMISSION);
  ClosePrinter(user_printer);
}

// ---------------------------------------------------------------- the real sheet host

TEST_F(PropertySheetEntryTest, TheCommonPropertySheetRunsBothSheetsAndCancelLeavesEverything) {
  const PrinterData data_before = ReadPrinterData(printer_);
  const std::vector<uint8_t> devmode_before = PrinterDevmode(printer_);
  DOCUMENTPROPERTYHEADER document = DocumentRequest();
  // Starts at a value that is neither CPSUI_OK nor CPSUI_CANCEL, so the check after the call
  // proves that the host wrote it.
  DWORD result = 77;
  // The input is queued before the call because CommonPropertySheetUIW returns only when the sheet
  // has ended. A click queued later would come too late.
  standin::ui::Click(standin::ui::Control(IDCANCEL));
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, &DrvDocumentPropertySheetsBody, reinterpret_cast<LPARAM>(&document),
                                   &result),
            CPSUI_CANCEL) << standin::ui::Failure() << " error " << GetLastError();
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_CANCEL));
  DEVICEPROPERTYHEADER device = DeviceRequest();
  standin::ui::Click(standin::ui::Control(IDCANCEL));
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, &DrvDevicePropertySheetsBody, reinterpret_cast<LPARAM>(&device), &result),
            CPSUI_CANCEL);
  EXPECT_EQ(standin::ui::Failure(), "");
  EXPECT_TRUE(OutputUntouched());
  EXPECT_EQ(PrinterDevmode(printer_), devmode_before);
  EXPECT_EQ(ReadPrinterData(printer_), data_before);

  // OK hands the settings back.
  standin::ui::Click(standin::ui::Control(IDOK));
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, &DrvDocumentPropertySheetsBody, reinterpret_cast<LPARAM>(&document),
                                   &result),
            CPSUI_OK);
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));
  EXPECT_EQ(IsDevmodeCurrent(Devmode(output_)), 1);
}

// A process that opens the sheets again and again (an application's
// printing preferences, a spooler's printer properties) keeps no more for
// each: once the first sheets are behind it, the process heap has as many
// live blocks after further sheets as before them, and the fonts the window
// system realised for their texts, with the glyphs it loaded, stay as many.
TEST_F(PropertySheetEntryTest, SheetsOpenedAgainAndAgainKeepNoMoreBlocksOrGlyphs) {
  constexpr int kSheetTabs = 12320;
  // The two counts match the eight document pages and the four device pages expected in the page
  // test above. They must change together, or some page would not be visited here.
  constexpr int kDocumentTabs = 8;
  constexpr int kDeviceTabs = 4;
  const auto open_both = [&] {
    // Every tab is shown before Cancel, so each page's texts are drawn.
    const auto visit_tabs_and_cancel = [](int tabs) {
      // Queues two steps for each tab, a selection and a repaint, and one Cancel at the end: 8 * 2
      // + 1 = 17 steps for the document sheet. Nothing runs until the sheet is open.
      for (int tab = 0; tab < tabs; ++tab) {
        standin::ui::Select(standin::ui::Control(kSheetTabs), tab);
        // The whole sheet paints itself, as when it is uncovered.
        standin::ui::Run([] {
          // The window is looked up when the step runs, since no sheet exists while the steps are
          // queued. RDW_UPDATENOW paints before the call returns, so the page's glyphs are loaded
          // before the next tab is chosen.
          HWND sheet = GetAncestor(standin::ui::ControlWindow(kSheetTabs), GA_ROOT);
          RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        }, "paint");
      }
      standin::ui::Click(standin::ui::Control(IDCANCEL));
    };
    DOCUMENTPROPERTYHEADER document = DocumentRequest();
    DWORD result = 0;
    visit_tabs_and_cancel(kDocumentTabs);
    ASSERT_EQ(CommonPropertySheetUIW(nullptr, &DrvDocumentPropertySheetsBody, reinterpret_cast<LPARAM>(&document),
                                     &result),
              CPSUI_CANCEL)
        << standin::ui::Failure();
    DEVICEPROPERTYHEADER device = DeviceRequest();
    visit_tabs_and_cancel(kDeviceTabs);
    ASSERT_EQ(
        CommonPropertySheetUIW(nullptr, &DrvDevicePropertySheetsBody, reinterpret_cast<LPARAM>(&device), &result),
        CPSUI_CANCEL)
        << standin::ui::Failure();
    // Closed sheets leave their contexts parked for reuse. They are released here, or they would
    // be counted among the blocks that a sheet keeps.
    ReleaseAgedContexts(true);
  };
  // Two rounds come first so that whatever the process loads once and keeps is already in place
  // when the counts are taken.
  for (int i = 0; i < 2; ++i) open_both();
  // An ASSERT inside the lambda leaves only the lambda. Without this line the test would go on to
  // compare counts taken after a sheet that did not run properly.
  ASSERT_FALSE(HasFatalFailure());
  const long blocks = standin::LiveHeapBlocks();
  const size_t fonts = standin::gdi::LiveFontCount();
  const size_t glyphs = standin::gdi::HeldGlyphCount();
  EXPECT_GT(glyphs, 0u);  // the sheets' texts were drawn
  for (int i = 0; i < 6; ++i) open_both();
  // The counts must be equal, not merely close. Six more rounds open twelve sheets, so a single
  // block kept by each would show as twelve.
  EXPECT_EQ(standin::LiveHeapBlocks(), blocks);
  EXPECT_EQ(standin::gdi::LiveFontCount(), fonts);
  EXPECT_EQ(standin::gdi::HeldGlyphCount(), glyphs);
}

// The texts of the document sheet's tabs as it opens, closed with Cancel.
std::vector<std::u16string> OpenedTabTexts(DOCUMENTPROPERTYHEADER* document) {
  namespace ui = standin::ui;
  std::vector<std::u16string> texts;
  // The step is only queued here and runs inside the CommonPropertySheetUIW call below. Capturing
  // texts by reference works because that call returns before the vector goes out of scope.
  ui::Run(
      [&texts] {
        HWND tabs = ui::ControlWindow(12320);
        const auto count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
        for (int index = 0; index < count; ++index) {
          WCHAR text[128] = {};
          TCITEMW item{};
          item.mask = TCIF_TEXT;
          item.pszText = text;
          // The limit counts characters and includes the ending zero, so at most 127 characters of
          // a tab's text are compared.
          item.cchTextMax = 128;
          SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
          texts.emplace_back(text);
        }
      },
      "read the tabs");
  ui::Click(ui::Control(IDCANCEL));
  DWORD result = 0;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, &DrvDocumentPropertySheetsBody, reinterpret_cast<LPARAM>(document), &result),
            CPSUI_CANCEL)
      << ui::Failure();
  return texts;
}

// An application that stays open while the driver's language module is
// replaced (an update of the driver) shows the texts of the module as it is
// when each sheet opens, though the process keeps the module it read.
TEST_F(PropertySheetEntryTest, ASheetShowsTheTextsOfItsLanguageModuleAsItIsWhenTheSheetOpens) {
  WCHAR directory[MAX_PATH] = {};
  DWORD needed = 0;
  std::u16string environment = u"Windows x64";
  // The language modules are replaced in the driver directory itself, in its subfolder 3, where
  // the installed x64 driver files lie. The buffer size is given in bytes.
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, environment.data(), 1, reinterpret_cast<LPBYTE>(directory),
                                         sizeof(directory), &needed));
  const std::filesystem::path english = HostPath(std::u16string(directory) + u"\\3\\TQDXUS.DLL");
  const std::filesystem::path german = HostPath(std::u16string(directory) + u"\\3\\TQDXGM.DLL");
  const std::filesystem::path kept = english.parent_path() / "TQDXUS.KEPT";
  // A copy of the English module is set aside first, because its file is overwritten below and has
  // to be restored for the last check.
  std::filesystem::copy_file(english, kept);
  DOCUMENTPROPERTYHEADER document = DocumentRequest();
  const std::vector<std::u16string> english_texts = OpenedTabTexts(&document);
  ASSERT_FALSE(english_texts.empty());
  // A second open with the file unchanged gives the same texts, so a difference further down comes
  // from the replaced module and not from opening again.
  EXPECT_EQ(OpenedTabTexts(&document), english_texts);
  // The English module's file rewritten in place with the German module.
  std::filesystem::copy_file(german, english, std::filesystem::copy_options::overwrite_existing);
  const std::vector<std::u16string> german_texts = OpenedTabTexts(&document);
  // The same pages must appear with other words: the language module supplies the texts but does
  // not decide which tabs there are.
  EXPECT_EQ(german_texts.size(), english_texts.size());
  EXPECT_NE(german_texts, english_texts);
  // And back.
  std::filesystem::copy_file(kept, english, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(OpenedTabTexts(&document), english_texts);
}

TEST_F(PropertySheetEntryTest, AChoiceOnTheBasicPageReachesTheCallerWhenTheSheetIsAccepted) {
  namespace ui = standin::ui;
  DOCUMENTPROPERTYHEADER document = DocumentRequest();
  DWORD result = 0;
  // Tabs and list entries are counted from zero, so this is the second tab. It has to be shown
  // before the paper list on it can be used.
  ui::Select(ui::Control(12320), 1);  // the Basic page
  ui::Select(ui::Control(2017), 5);   // its paper list: A5
  ui::Click(ui::Control(IDOK));
  ASSERT_EQ(CommonPropertySheetUIW(nullptr, &DrvDocumentPropertySheetsBody, reinterpret_cast<LPARAM>(&document),
                                   &result),
            CPSUI_OK)
      << ui::Failure();
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));
  EXPECT_EQ(Devmode(output_)->dmPaperSize, 11);  // DMPAPER_A5
  // DEVMODE gives paper sizes in tenths of a millimetre: 1480 by 2100 is A5's 148 by 210 mm. The
  // choice must set the dimensions as well as the paper number.
  EXPECT_EQ(Devmode(output_)->dmPaperWidth, 1480);
  EXPECT_EQ(Devmode(output_)->dmPaperLength, 2100);
}

TEST_F(PropertySheetEntryTest, ThePrinterPropertiesAnswerTheDeviceSheetsEnd) {
  namespace ui = standin::ui;
  // Here the real host runs the device sheet under PrinterPropertiesBody. Each click is queued
  // just before the call it is meant for, so the first sheet takes the Cancel and the second the
  // OK.
  ui::Click(ui::Control(IDCANCEL));
  EXPECT_FALSE(PrinterPropertiesBody(nullptr, printer_)) << ui::Failure();
  ui::Click(ui::Control(IDOK));
  EXPECT_TRUE(PrinterPropertiesBody(nullptr, printer_)) << ui::Failure();
  EXPECT_EQ(ui::Failure(), "");
}

}  // namespace
