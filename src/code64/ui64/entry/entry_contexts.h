// How each entry point of the printer-interface DLL opens, merges and
// releases its driver context, in one table; the entry gates that run
// before a context is opened; and the DEVMODE check every new context of
// the sheets and the document properties gets first.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

enum class EntryKind {
  kDeviceSheet,           // DrvDevicePropertySheets, PrinterProperties
  kDocumentSheet,         // DrvDocumentPropertySheets with a sheet
  kDocumentProperties,    // document properties without a sheet
  kDeviceCapabilities,    // DrvDeviceCapabilities' context answers
  kQueryPrint,            // DevQueryPrintEx
  kPrinterService,        // DrvUpgradePrinter, DrvPrinterEvent, print-time pop-ups
  kConvertDriverDefault,  // DrvConvertDevMode: driver default, published, remote
  kConvertDevmode,        // DrvConvertDevMode: conversion and remote DEVMODE
};

struct EntryContextRow {
  EntryKind kind;
  uint16_t creation_flags;  // the low byte is the context kind
  int32_t mode;             // the context's mode word
  uint16_t release_kind;
  uint32_t merge_flags;     // what MergeDevmode gets (the caller's fMode is added where it counts)
  bool merge_adds_fmode;
};

const EntryContextRow& GetEntryContextRow(EntryKind kind);
// The merge flags of the entry point for a caller's fMode.
uint32_t GetEntryMergeFlags(EntryKind kind, DWORD fmode);

// Opens the entry point's context (`info` is the PRINTER_INFO_2 when the
// caller has it; `fmode` counts for the document properties, whose parked
// contexts are reused for fMode DM_OUT_BUFFER only when made for it). A
// context without a compiled description is released: null.
DriverContext* OpenEntryContext(EntryKind kind, HANDLE printer, DWORD fmode, const PRINTER_INFO_2W* info);
void CloseEntryContext(EntryKind kind, DriverContext* context);

// The gate of the property sheets and the document-properties path. It
// reads the printer's PRINTER_INFO_2 (freed with the gate, on every path)
// and asks whether the printer was renamed; when it was not, the refresh
// gate runs at once. When it was, the refresh waits until the context
// exists: AfterContextOpened runs the rename handling and then the refresh.
class EntryGate {
 public:
  enum class Weight {
    kFull,          // the sheets and document properties
    kCapabilities,  // device capabilities: a renamed printer passes, else a light refresh
  };
  EntryGate(HANDLE printer, Weight weight = Weight::kFull);
  ~EntryGate();
  EntryGate(const EntryGate&) = delete;
  EntryGate& operator=(const EntryGate&) = delete;

  bool passed() const { return passed_; }
  bool name_changed() const { return name_changed_; }
  const PRINTER_INFO_2W* info() const { return info_; }
  // The postponed half of a renamed printer's gate (nothing otherwise);
  // false fails the entry point, which then releases its context.
  bool AfterContextOpened(DriverContext* context);

 private:
  HANDLE printer_;
  PRINTER_INFO_2W* info_ = nullptr;
  bool name_changed_ = false;
  bool passed_ = false;
  Weight weight_;
};

// Checks the DEVMODE of a new context: one of another size is replaced by
// the model's defaults with the printer's settings read again; one of this
// size that is not current is converted when it is an older version of the
// model, else replaced the same way.
void EnsureUsableDevmode(DriverContext* context);
