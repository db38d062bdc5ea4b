#include "ProductInfo.h"

namespace QuellanMasteringDesktop
{
const char* const gcProductName = "Quellan";
const char* const gcCompanyName = "Orvane";
} // namespace QuellanMasteringDesktop
