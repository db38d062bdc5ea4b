#pragma once

namespace QuellanMasteringDesktop
{
extern const char* const gcProductName;
extern const char* const gcCompanyName;
extern const char* const gcProductVersion;
extern const char* const gcBuildCode;
} // namespace QuellanMasteringDesktop

namespace QuellanMasteringDesktop
{
// The maker's web address shown by the information dialog and the site the
// link opens: build settings, on a reserved domain until a real one is set.
extern const char* const gcMakerWebAddress;
extern const char* const gcMakerWebSite;
} // namespace QuellanMasteringDesktop
