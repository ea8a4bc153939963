// The steps the subscriber and the company search share: loading a table
// afresh, and finishing with the results page (or the "not found" message).
// Internal to the search library.
#pragma once

#include <string_view>

#include "search/directory_search.h"

namespace spisotek::search {

// Loads `file` from the program folder into the table and opens it. A load
// refused half-way leaves the lines before it in the table: the table is
// closed again and the error rethrown, so no half-loaded entries outlive
// the search.
void LoadTable(TdxDBTreePrintData& table, std::string_view programFolder, const char* file);

// Ends a search whose tables are already closed: without a located entry the
// viewer is hidden and the "not found" message shown; then the foot is
// appended and the page loaded. Sets the result's outcome.
void FinishSearch(SearchView& view, HtmlPage& page, bool located, SearchResult& result);

}  // namespace spisotek::search
