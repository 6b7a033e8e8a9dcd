// The model's constants that close statuses of the driver settings API
// whatever the description offers: the model feature bits, the model
// record's variant and the colour-machine bit of a monochrome printer.
// The driver's gates test them; the API's clients name them when a status
// stays closed, so both read them from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tqdxdrv {

// The model feature bits of this model: bit b at word b / 32, bit b % 32.
// Bits 2, 4, 7, 11, 12, 13, 14, 16, 17, 20, 22, 23 and 24.
inline constexpr uint32_t kModelFeatureWords[4] = {0x01D37894u, 0, 0, 0};

constexpr bool IsModelFeatureBitSet(int32_t bit) {
  if (bit < 0 || static_cast<size_t>(bit) >= sizeof kModelFeatureWords * 8) return false;
  return ((kModelFeatureWords[bit / 32] >> (bit % 32)) & 1u) != 0;
}

// The two-colour printing feature bit. With it the colour status has no
// item gate, passes the rule gate and also drives tdmColor; without it,
// dmColor must be usable for the API, which a model without a colour choice
// on its pages never is.
inline constexpr int32_t kTwoColourFeature = 19;

// Under this model variant the emulation list refuses (with this error
// code): the model has no printer language to choose.
inline constexpr int32_t kEmulationsRefusedVariant = 1;
inline constexpr int32_t kEmulationsRefusedError = 3;

// What closes a status on a model.
enum class ClosingConstant : uint8_t {
  kColourFeatureBitClear,  // kTwoColourFeature is clear: the colour item gate holds
  kModelVariant,           // the model record's variant is kEmulationsRefusedVariant
  kMonochromeMachine,      // tdmMachineTypeColor is 0: the description's colour rules close it
};

struct StatusClosing {
  int32_t status;
  ClosingConstant constant;
};

// The statuses a constant of the model can close, with that constant. The
// colour statuses listed are those whose item gate or rule the description
// ties to the colour machine; brightness and contrast stay open on a
// monochrome printer (they adjust the grey levels).
inline constexpr StatusClosing kStatusClosings[] = {
    // Color: the item gate of dmColor, which a monochrome printer's greyed
    // colour choice keeps shut (a colour printer's passes it).
    {5, ClosingConstant::kColourFeatureBitClear},
    {25, ClosingConstant::kModelVariant},          // Emulation
    {35, ClosingConstant::kMonochromeMachine},     // CmykPlanes: item gate, no plane choice
    {39, ClosingConstant::kMonochromeMachine},     // ColorMode: greyed to greyscale
    {42, ClosingConstant::kMonochromeMachine},     // Saturation: item gate, excluded
    {43, ClosingConstant::kMonochromeMachine},     // ColorBalance: item gate, excluded
    {46, ClosingConstant::kMonochromeMachine},     // ColorRevision: item gate, excluded
};

// The constant that can close status `id`; nullptr for none.
constexpr const StatusClosing* FindStatusClosing(int32_t id) {
  for (const StatusClosing& closing : kStatusClosings) {
    if (closing.status == id) return &closing;
  }
  return nullptr;
}

// The constant as a report names it.
constexpr const char* ClosingConstantName(ClosingConstant constant) {
  switch (constant) {
    case ClosingConstant::kColourFeatureBitClear: return "model feature bit 19 (two-colour printing) clear";
    case ClosingConstant::kModelVariant: return "model record variant 1";
    case ClosingConstant::kMonochromeMachine: return "colour machine bit tdmMachineTypeColor 0";
  }
  return "";
}

}  // namespace tqdxdrv
