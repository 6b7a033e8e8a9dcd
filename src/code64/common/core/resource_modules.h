// The two resource modules of a context: the language module (one per
// user-interface language) and the language-neutral module of the driver
// directory. Each is loaded as data on its first use and kept until the
// context goes; a module that cannot be loaded is looked for again at the
// next use, so installing it later is enough.
#pragma once

#include "code64/common/core/driver_context.h"

// The language module (GetResourceDllPath), loaded as data when the context
// holds none; null when it cannot be loaded. The context owns the handle.
HMODULE GetResourceModule(DriverContext* context);
// The neutral module (GetNeutralResourceDllPath), the same way.
HMODULE GetNeutralResourceModule(DriverContext* context);
// Frees each module the context holds and clears both handles.
void FreeResourceModules(DriverContext* context);

// A run of many strings of one context (the defaults of every text item)
// looks for a missing language module once: within the scope, after a load
// of the context's language module failed, later strings of the same
// language get no module without another look, until the scope ends or the
// language changes. Scopes nest; the innermost counts.
class ResourceModuleMissScope {
 public:
  explicit ResourceModuleMissScope(DriverContext* context);
  ~ResourceModuleMissScope();
  ResourceModuleMissScope(const ResourceModuleMissScope&) = delete;
  ResourceModuleMissScope& operator=(const ResourceModuleMissScope&) = delete;

  DriverContext* context() const { return context_; }
  // Whether the module of `code` was found missing in the scope.
  bool Missing(const WCHAR* code) const;
  void NoteMissing(const WCHAR* code);

 private:
  DriverContext* context_;
  ResourceModuleMissScope* outer_;
  WCHAR missing_[kLanguageCodeChars + 1] = {};
  bool any_missing_ = false;
};
