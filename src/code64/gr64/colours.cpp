#include "code64/gr64/colours.h"

#include "code64/gr64/pdev.h"

namespace {

// Deletes the kept transform and closes the kept profile, each when present.
void ReleaseColorTransform(Pdev* pdev) {
  if (pdev->color_transforms[kColorTransformSlot] != nullptr) {
    DeleteColorTransform(pdev->color_transforms[kColorTransformSlot]);
    pdev->color_transforms[kColorTransformSlot] = nullptr;
  }
  if (pdev->color_transforms[kDestinationProfileSlot] != nullptr) {
    CloseColorProfile(pdev->color_transforms[kDestinationProfileSlot]);
    pdev->color_transforms[kDestinationProfileSlot] = nullptr;
  }
}

}  // namespace

ULONG DrvDitherColor(DHPDEV /*dhpdev*/, ULONG /*iMode*/, ULONG /*rgb*/, ULONG* /*pul*/) { return DCR_HALFTONE; }

HANDLE DrvIcmCreateColorTransform(DHPDEV dhpdev, LPLOGCOLORSPACEW pLogColorSpace, PVOID /*pvSourceProfile*/,
                                  ULONG /*cjSourceProfile*/, PVOID pvDestProfile, ULONG cjDestProfile,
                                  PVOID /*pvTargetProfile*/, ULONG /*cjTargetProfile*/, DWORD /*dwReserved*/) {
  Pdev* pdev = CheckedPdev(dhpdev);
  if (pdev == nullptr) return nullptr;
  // The device keeps one transform: a second create gives the first back
  // rather than leaking it.
  ReleaseColorTransform(pdev);
  if (pvDestProfile == nullptr || cjDestProfile == 0) return nullptr;
  PROFILE profile{PROFILE_MEMBUFFER, pvDestProfile, cjDestProfile};
  HPROFILE destination = OpenColorProfileW(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (destination == nullptr) return nullptr;
  pdev->color_transforms[kDestinationProfileSlot] = destination;
  HTRANSFORM transform = CreateColorTransformW(pLogColorSpace, destination, nullptr, BEST_MODE);
  pdev->color_transforms[kColorTransformSlot] = transform;
  return transform;
}

BOOL DrvIcmDeleteColorTransform(DHPDEV dhpdev, HANDLE /*hcmXform*/) {
  Pdev* pdev = CheckedPdev(dhpdev);
  if (pdev == nullptr) return FALSE;
  ReleaseColorTransform(pdev);
  return TRUE;
}
