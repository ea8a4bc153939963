// Where the entry blocks of a results page lie.
//
// A results page is a head, any number of 15-line entry blocks and a foot,
// all built by the searches. The viewer lays out and draws one entry block
// at a time (each with the page's head and foot around it), which is only
// faithful when the text really has that shape. SplitResultsPage checks
// every fixed line of every block against the blocks the searches build and
// answers nothing for any other text (the wait page, a page whose values
// broke a block's lines apart), which the viewer then shows whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spisotek::app {

struct PageParts {
    std::size_t headEnd = 0;    // the head is bytes [0, headEnd)
    std::size_t footBegin = 0;  // the foot is bytes [footBegin, end)
    // Block k is bytes [blockBegins[k], blockBegins[k + 1]), the last one
    // ending at footBegin.
    std::vector<std::size_t> blockBegins;

    std::size_t BlockEnd(std::size_t k) const {
        return k + 1 < blockBegins.size() ? blockBegins[k + 1] : footBegin;
    }
};

// The parts of a results page (Windows-1250, lines ended by CR LF), or
// nothing when the text is not one.
std::optional<PageParts> SplitResultsPage(std::string_view page);

// The texts a block shows, as they stand in its lines (markup and entities
// included): the heading (H1 + "&nbsp;" + H2), address, telephone and
// locality. Only for blocks of a page SplitResultsPage accepted.
struct BlockTexts {
    std::string_view heading;
    std::string_view address;
    std::string_view telephone;
    std::string_view locality;
};
BlockTexts BlockValues(std::string_view page, const PageParts& parts, std::size_t k);

// A document of the page's head, its block k and its foot.
std::string BlockDocument(std::string_view page, const PageParts& parts, std::size_t k);

}  // namespace spisotek::app
