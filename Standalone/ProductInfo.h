#pragma once

namespace QuellanMasteringDesktop
{
extern const char* const gcProductName;
extern const char* const gcCompanyName;
extern const char* const gcProductVersion;
extern const char* const gcBuildCode;
} // namespace QuellanMasteringDesktop
