// The name the context's compiled description gives the resource DLL
// (UIResDLLName), from which the paths of the basics build the resource
// DLL's paths. The compiled description and its format are the model
// description's: its queries define the read (model/image_queries.cpp), as
// the services define the extension modules' common table, so the basics
// reach the image only through this declaration.
#pragma once

#include "code64/common/core/driver_context.h"

// The UIResDLLName text of the image; null when it has none.
const char16_t* GetUiResDllName(DriverContext* context);
