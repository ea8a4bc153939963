/*
 * Holds the two steps both searches share. LoadTable fills and opens one table. FinishSearch
 * appends the foot, announces and loads the page, and records the outcome.
 */
#include "search/search_steps.h"

#include <string>

namespace spisotek::search {

void LoadTable(TdxDBTreePrintData& table, std::string_view programFolder, const char* file) {
    try {
        table.LoadDelimitedFile(std::string(programFolder) + file);
    } catch (...) {
        table.SetActive(false);
        throw;
    }
    table.SetActive(true);
}

void FinishSearch(SearchView& view, HtmlPage& page, bool located, SearchResult& result) {
    // The modal message comes before LoadPage, so the empty page appears only after the box is
    // closed.
    if (!located) {
        view.SetViewerVisible(false);
        view.ShowMessage(kNotFoundMessage);
    }
    AppendFoot(page);
    view.PageComing(located ? ShownPage::kResults : ShownPage::kNotFound);
    view.LoadPage(page);
    result.outcome = located ? SearchOutcome::kShown : SearchOutcome::kNotFound;
}

}  // namespace spisotek::search
