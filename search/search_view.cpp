/*
 * Announces the wait page before loading it, and makes the viewer visible only after the load.
 */
#include "search/search_view.h"

namespace spisotek::search {

void ShowWaitPage(SearchView& view) {
    const HtmlPage page = BuildWaitPage();
    view.PageComing(ShownPage::kWait);
    view.LoadPage(page);
    view.SetViewerVisible(true);
}

}  // namespace spisotek::search
