// What the clients of the constraint DLL share: finding tqdxexc.dll among
// the driver files of an installed printer, as any program outside the
// driver does (the spooler names the files), and loading it by that path
// with its exports looked up by name. Nothing of the driver is linked.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/kernel/modules.h"
#include "platform/win32.h"

namespace tqdxclient {

// A failure of the loader; its text is meant for the user.
class LoaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The path of the constraint DLL among the printer's driver files (the
// dependent files of its driver). Throws when the printer does not open,
// its driver cannot be read or carries no constraint DLL.
std::u16string FindConstraintDll(const std::string& printer_name);

// The loaded DLL, freed with the object.
class ConstraintDll {
 public:
  explicit ConstraintDll(const std::u16string& path);
  ~ConstraintDll();
  ConstraintDll(const ConstraintDll&) = delete;
  ConstraintDll& operator=(const ConstraintDll&) = delete;

  // The export `name` as a function of type Function; throws when the DLL
  // has none.
  template <typename Function>
  Function Entry(const char* name) const {
    const auto entry = standin::ProcAs<Function>(GetProcAddress(module_, name));
    if (entry == nullptr) throw LoaderError(std::string("the constraint DLL has no export ") + name);
    return entry;
  }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace tqdxclient
