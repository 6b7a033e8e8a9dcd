// The identity of a job (user code, owner, passwords, user id, document
// name, authentication data, billing code) as the job-control plug-in of the
// printer package gives it when a document starts.
//
// The plug-in, "OVRJC64.DLL" of the driver directory, is loaded for one
// query and freed at its end. It exports JCGetInterface (version, out table)
// and JCDisposeInterface (table). Version 517 is the table of job values,
// version 642 a transform service through which passwords pass before they
// are stored. Everything the plug-in answers is outside input: its sizes are
// bounded and its texts terminated before they reach a setting. Password
// texts are wiped from every buffer of the query once they are stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/modules/jobcontrol/job_control_interface.h"
#include "platform/win32.h"

// The model feature that keeps the job passwords in the longer work items
// (wdmJOBPassword, wdmStoredPassword).
inline constexpr int32_t kFeatureLongJobPasswords = 14;

// The job items of the mask that the document reload asks for.
inline constexpr uint32_t kJobIdentityItemMask = 0x789F;

// What the reads below answer when the plug-in holds no value.
inline constexpr DWORD kJobValueMissing = 0xFFFFFFFF;
// The most bytes a value of the plug-in may take; a larger size it names is
// refused.
inline constexpr DWORD kMaxJobValueBytes = 0x10000;

// Reads the masked job items over a connection for the printer into their
// setting items; 1 when the connection was opened and the items were read.
// Without the plug-in, its exports or interfaces, an owner of the job, or
// when the connection is refused, no item changes and the answer is 0.
int32_t QueryJobIdentity(DriverContext* context, HANDLE printer, DWORD job_id, uint32_t item_mask);

// The owner the query runs for: the spooler's owner of the job unless it is
// missing, empty or "UNKNOWN", else the current user (up to 256
// characters). False, with an empty owner, when there is none.
bool ChooseJobOwner(const WCHAR* spooler_owner, WCHAR* owner, size_t capacity);

// The owner of the spooler's job record (JOB_INFO_1 pUserName); false when
// the spooler names none.
bool ReadSpoolerJobOwner(HANDLE printer, DWORD job_id, WCHAR* owner, size_t capacity);
// The document name of the spooler's job record (JOB_INFO_2 pDocument),
// cut to the capacity; false when the spooler names none.
bool ReadSpoolerJobDocument(HANDLE printer, DWORD job_id, WCHAR* document, size_t capacity);

// Bit 0 of the printer-data DWORD "AuthenticationSecureMode"; 0 when it
// cannot be read.
int32_t IsAuthenticationSecureMode(HANDLE printer);
