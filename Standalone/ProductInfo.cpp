/*
 * Defines the strings ProductInfo.h declares; that include must stay, since its extern
 * declarations give these const pointers external linkage.
 */
#include "ProductInfo.h"

namespace QuellanMasteringDesktop
{
const char* const gcProductName = "Quellan";
const char* const gcCompanyName = "Orvane";
const char* const gcProductVersion = "1.1";
const char* const gcBuildCode = "7F06";
} // namespace QuellanMasteringDesktop

namespace QuellanMasteringDesktop
{
const char* const gcMakerWebAddress = "www.orvane.example";
const char* const gcMakerWebSite = "https://www.orvane.example/";
} // namespace QuellanMasteringDesktop
