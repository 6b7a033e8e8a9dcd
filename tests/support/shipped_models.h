// The models the driver package ships: one description file each in the
// data folder's model folder. Tests that check the shipped data run once
// per file of this list, and printers of a model are installed from its
// own description, the way the host installs them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "test_printer.h"

namespace tqdx::test {

// The description files of the family's monochrome model and of its colour
// model (a colour machine with a finisher), for tests that need one of them.
inline constexpr char kMonoModelDescription[] = "TQDX4500.TDD";
inline constexpr char kColourModelDescription[] = "TQDX7500C.TDD";

// The file names of the shipped descriptions ("TQDX4500.TDD", ...), in
// name order: every file of the model folder whose name ends in ".TDD".
inline std::vector<std::string> ShippedModelDescriptions() {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(ModelDataPath("model"), error)) {
    std::string name = entry.path().filename().string();
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (entry.is_regular_file() && upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".TDD") == 0) {
      files.push_back(name);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The driver name a model's printers are installed under: the family's
// first model keeps the package's name; another is "TQDX Office " and its
// number ("TQDX7500C.TDD": "TQDX Office 7500C").
inline std::u16string ShippedModelDriverName(const std::string& description) {
  if (description == "TQDX4500.TDD") return kTestDriverName;
  std::string number = description.substr(0, description.find('.'));
  if (number.rfind("TQDX", 0) == 0) number = number.substr(4);
  return u"TQDX Office " + standin::Utf8ToUtf16(number);
}

// A printer of the model whose description file is given, with the
// package's resource modules; an administrator handle, or null.
inline HANDLE InstallShippedModelPrinter(const std::u16string& printer_name, const std::string& description) {
  return testkit::InstallPrinterWithDescription(printer_name, ShippedModelDriverName(description),
                                                standin::Utf8ToUtf16(description),
                                                ModelDataPath("model/" + description));
}

// A test name of a description's file ("TQDX7500C.TDD": "TQDX7500C").
inline std::string ShippedModelTestName(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (const char c : info.param.substr(0, info.param.find('.'))) {
    if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
  }
  return name;
}

}  // namespace tqdx::test
