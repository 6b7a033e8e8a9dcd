// Ids of the property-sheet pages and sub-dialogs the driver code names,
// one definition for every module that opens, hooks or tests a page.
#pragma once

#include <cstdint>

inline constexpr uint16_t kPagePreset = 1001;  // the preset page
inline constexpr uint16_t kPageBasic = 1002;  // Basic
inline constexpr uint16_t kPageEdit = 1003;  // Edit
inline constexpr uint16_t kPageFinish = 1004;  // Finishing
inline constexpr uint16_t kPageOthers = 1005;  // Others
inline constexpr uint16_t kPagePrintQuality = 1006;  // Print quality
inline constexpr uint16_t kPageMaintenance = 1007;  // preset maintenance
inline constexpr uint16_t kPageSubstitution = 1009;  // TrueType substitution
inline constexpr uint16_t kPageInit = 1010;  // Configuration (initial settings)
inline constexpr uint16_t kPageOption = 1011;  // installable options
inline constexpr uint16_t kPagePrintPost = 1015;  // print-post settings
inline constexpr uint16_t kPageFreeSize = 1017;  // custom paper sizes
inline constexpr uint16_t kPagePrintType = 1019;  // print type details
inline constexpr uint16_t kPageUserQuality = 1021;  // user print quality
inline constexpr uint16_t kPageTextStamp = 1022;  // text stamp editor
inline constexpr uint16_t kPageImageStamp = 1023;  // image stamp editor
inline constexpr uint16_t kPageMargin = 1024;  // stamp margins
inline constexpr uint16_t kPageVersion = 1025;  // version
inline constexpr uint16_t kPageUserCodeInput = 1027;  // user code input
inline constexpr uint16_t kPageUserCodeConfirmation = 1028;  // user code confirmation
inline constexpr uint16_t kPageUserOthers = 1029;  // user others
inline constexpr uint16_t kPageSavePreset = 1032;  // save preset
inline constexpr uint16_t kPageSaveUser = 1033;  // save quality set
inline constexpr uint16_t kPageOverlay = 1037;  // overlay stamp
inline constexpr uint16_t kPageUserBalance = 1038;  // user colour balance
inline constexpr uint16_t kPageHeaderFooterText = 1039;  // header and footer text
inline constexpr uint16_t kPageFreeSizeInput = 1041;  // custom size input
inline constexpr uint16_t kPageCoverMark = 1042;  // cover, slip-sheet and chapter pages
inline constexpr uint16_t kPageChapterEditor = 1044;  // chapter editor
inline constexpr uint16_t kPageHiddenFunctions = 1065;  // hidden functions
inline constexpr uint16_t kPageOpenSettings = 4001;  // open setting file
inline constexpr uint16_t kPageFileRefer = 4003;  // file reference
inline constexpr uint16_t kPageUserSubstitution = 4004;  // user TrueType substitution
inline constexpr uint16_t kPageJobPasswordReentry = 4005;  // job password re-entry
inline constexpr uint16_t kPageFileSave = 4009;  // file save
inline constexpr uint16_t kPageUserIcmMode = 4010;  // colour matching
inline constexpr uint16_t kPageAddProfile = 4011;  // add colour profile
inline constexpr uint16_t kPageModifyProfile = 4012;  // modify colour profile
inline constexpr uint16_t kPageSpoolFolder = 4015;  // spool folder
inline constexpr uint16_t kPageMasterPrint = 4016;  // master print
inline constexpr uint16_t kPageCopyPattern = 4017;  // copy-protect pattern
inline constexpr uint16_t kPageAdvanced = 4019;  // Advanced
inline constexpr uint16_t kPagePasswordReentry = 4020;  // authentication password re-entry
inline constexpr uint16_t kPageNetworkKeyReentry = 4021;  // network key re-entry
inline constexpr uint16_t kPageAuthentication = 4022;  // authentication
inline constexpr uint16_t kPageDensity = 4024;  // density
inline constexpr uint16_t kPageVersion2 = 4027;  // version summary
inline constexpr uint16_t kPageDiskLimit = 4029;  // disk limit
inline constexpr uint16_t kPageMasterPrint2 = 4030;  // master print (second)
inline constexpr uint16_t kPageLimitation = 4031;  // setting limitation
inline constexpr uint16_t kPagePerfectBind = 4035;  // perfect binding
inline constexpr uint16_t kPagePopupBillingCode = 4042;  // print-time billing code
inline constexpr uint16_t kPagePopupAuthentication = 4043;  // print-time authentication
