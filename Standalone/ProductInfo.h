#pragma once

namespace QuellanMasteringDesktop
{
extern const char* const gcProductName;
extern const char* const gcCompanyName;
} // namespace QuellanMasteringDesktop
