#include "code64/common/core/resource_modules.h"

#include <algorithm>
#include <string_view>

#include "code64/common/core/language_services.h"
#include "code64/common/core/paths.h"
#include "platform/win32.h"

namespace {

using PathBuilder = bool (*)(DriverContext*, WCHAR*, size_t);

// The module names come from the model's data, so they are opened as data
// only: nothing in them runs, and a file that is not a resource module is
// refused by the loader. A failed load leaves the slot empty for the next
// call to try again.
HMODULE LoadModuleInto(DriverContext* context, HMODULE& slot, PathBuilder build_path) {
  if (slot != nullptr) return slot;
  WCHAR path[MAX_PATH] = {};
  if (!build_path(context, path, MAX_PATH)) return nullptr;
  slot = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  return slot;
}

thread_local ResourceModuleMissScope* t_miss_scope = nullptr;

// The innermost scope of the thread when it is the context's.
ResourceModuleMissScope* MissScopeOf(DriverContext* context) {
  return t_miss_scope != nullptr && t_miss_scope->context() == context ? t_miss_scope : nullptr;
}

}  // namespace

ResourceModuleMissScope::ResourceModuleMissScope(DriverContext* context) : context_(context), outer_(t_miss_scope) {
  t_miss_scope = this;
}

ResourceModuleMissScope::~ResourceModuleMissScope() { t_miss_scope = outer_; }

bool ResourceModuleMissScope::Missing(const WCHAR* code) const {
  return any_missing_ && std::u16string_view(missing_) == std::u16string_view(code).substr(0, kLanguageCodeChars);
}

void ResourceModuleMissScope::NoteMissing(const WCHAR* code) {
  const std::u16string_view view = std::u16string_view(code).substr(0, kLanguageCodeChars);
  view.copy(missing_, kLanguageCodeChars);
  missing_[view.size()] = 0;
  any_missing_ = true;
}

HMODULE GetResourceModule(DriverContext* context) {
  if (context == nullptr) return nullptr;
  // A module loaded before the DEVMODE had its language (while the defaults
  // are set up) is of the wrong language once the language is known: it is
  // given back and the module of the current language taken instead.
  const WCHAR* code = GetLanguageCode(context);
  ContextState* state = context->state;
  if (state != nullptr && context->resource_dll != nullptr &&
      std::u16string_view(state->resource_language_code) != std::u16string_view(code)) {
    FreeLibrary(context->resource_dll);
    context->resource_dll = nullptr;
  }
  ResourceModuleMissScope* scope = context->resource_dll == nullptr ? MissScopeOf(context) : nullptr;
  if (scope != nullptr && scope->Missing(code)) return nullptr;
  HMODULE module = LoadModuleInto(context, context->resource_dll, BuildResourceDllPath);
  if (module == nullptr && scope != nullptr) scope->NoteMissing(code);
  if (module != nullptr && state != nullptr) {
    std::u16string_view(code).substr(0, kLanguageCodeChars).copy(state->resource_language_code, kLanguageCodeChars);
    state->resource_language_code[std::min<size_t>(std::u16string_view(code).size(), kLanguageCodeChars)] = 0;
  }
  return module;
}

HMODULE GetNeutralResourceModule(DriverContext* context) {
  if (context == nullptr) return nullptr;
  return LoadModuleInto(context, context->neutral_resource_dll, BuildNeutralResourceDllPath);
}

void FreeResourceModules(DriverContext* context) {
  if (context == nullptr) return;
  if (context->resource_dll != nullptr) FreeLibrary(context->resource_dll);
  if (context->neutral_resource_dll != nullptr) FreeLibrary(context->neutral_resource_dll);
  context->resource_dll = nullptr;
  context->neutral_resource_dll = nullptr;
}
