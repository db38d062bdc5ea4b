#include "ProductInfo.h"

namespace QuellanMasteringDesktop
{
const char* const gcProductName = "Quellan";
const char* const gcCompanyName = "Orvane";
const char* const gcProductVersion = "1.1";
const char* const gcBuildCode = "7F06";
} // namespace QuellanMasteringDesktop
