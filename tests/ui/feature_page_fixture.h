// The feature pages' tests: a full context of the model printer (SheetTest)
// whose extension modules are the printer-interface DLL's own rows. The rows
// are installed before the context is made and taken out after it goes, so
// no other test of the program runs with them.
#pragma once

#include "code64/ui64/pages/module_table.h"
#include "sheet_fixture.h"

namespace tqdx::test {

class FeaturePageTest : public SheetTest {
 protected:
  void SetUp() override {
    InstallInterfaceModuleTable();
    SheetTest::SetUp();
  }
  void TearDown() override {
    SheetTest::TearDown();
    UninstallInterfaceModuleTable();
  }
};

}  // namespace tqdx::test
