// The HTML of every page the portal serves. Addresses inside are absolute, built on `base`
// ("http://127.0.0.1:PORT"). Results are the bytes sent: UTF-8 unless the page says otherwise.
#pragma once

#include <string>
#include <string_view>

#include "sample-portal/catalogue.h"

namespace kestrel {

std::string toGbkBytes(std::string_view utf8);
std::string htmlEscape(std::string_view text);
// A JavaScript string literal of the text, safe inside a <script> element.
std::string jsString(std::string_view s);
// A publisher's page: the options in a <select> under the title.
std::string optionPage(const std::string& title, const std::string& meta,
                       const std::string& options);

std::string posterUrl(const std::string& base, const PortalTitle& title);
std::string titleUrl(const std::string& base, const PortalTitle& title);
std::string listPageUrl(const std::string& base, std::string_view category, int page = 0);

// Catalogue page; a page outside 1..kPagesPerCategory has an empty list block.
std::string listPage(const std::string& base, std::string_view category, int page);
std::string manyTitlesListPage(const std::string& base, std::string_view category, int count);
// Search page for a keyword; nullptr gives the page without a result.
std::string searchPage(const std::string& base, std::string_view keyword, const PortalTitle* title);
// In the title's charset; see titleContentType.
std::string titlePage(const std::string& base, const PortalTitle& title);
std::string titleContentType(const PortalTitle& title);
std::string promoPage(const std::string& base);
std::string videoPage(const std::string& base, const PortalTitle& title, std::string_view episode);
std::string publisherPage(const std::string& base);
std::string publisherEmptyPage(const std::string& base);
std::string parsingPage(std::string_view lineName, std::string_view address);
// GBK bytes (gb2312 in the page).
std::string listingPage(const std::string& base, bool withOptions);
std::string fallbackPage(const std::string& base);
std::string forumPage(const std::string& base);
std::string indexPage(const std::string& base);
std::string noMarkersPage();
std::string errorPage(int status, std::string_view reason);

}  // namespace kestrel
