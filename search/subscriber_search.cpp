/*
 * Runs the subscriber search. It refuses a blank surname or locality before touching the table,
 * then shows the wait page and loads the subscriber table. It locates a starting entry by surname
 * and locality or, when a street was typed, by street, surname and locality. From there it scans
 * to the end, accepting by prefix tests without a street and by containment tests with one, and
 * only the street case marks its blocks.
 */
#include <string>
#include <utility>

#include "memtable/variant.h"
#include "search/directory_search.h"
#include "search/search_steps.h"
#include "search/text_match.h"

namespace spisotek::search {

namespace {

const TLocateOptions kLocateOptions{loCaseInsensitive, loPartialKey};

// Scans from the located entry to the end of tBaza. The cheap tests come
// first and the displayed fields are read only for accepted entries.
template <typename Accept>
std::size_t ScanSubscribers(DirectoryTables& tables, HtmlPage& page, SearchView& view, bool marked,
                            Accept accept) {
    TdxDBTreePrintData& table = tables.tBaza;
    std::size_t accepted = 0;
    while (!table.Eof()) {
        // Locality and surname are read for every row, because the accept test takes them.
        const std::string_view miasto = tables.tBazamiasto->AsStringView();
        const std::string_view nazwisko = tables.tBazanazwisko->AsStringView();
        if (accept(miasto, nazwisko)) {
            const std::string_view ulica = tables.tBazaulica->AsStringView();
            const std::string_view imie = tables.tBazaimie->AsStringView();
            const std::string_view numerTel = tables.tBazanumer_tel->AsStringView();
            view.EntryAccepted(AcceptedEntry{nazwisko, imie, ulica, numerTel, miasto});
            AppendEntryBlock(page, nazwisko, imie, ulica, numerTel, miasto, marked);
            ++accepted;
        }
        table.Next();
    }
    return accepted;
}

}  // namespace

SearchResult RunSubscriberSearch(DirectoryTables& tables, std::string_view programFolder,
                                 const SubscriberInput& input, SearchView& view) {
    SearchResult result;
    const std::string_view surname = TrimControls(input.surname);
    const std::string_view locality = TrimControls(input.locality);
    // Emptiness is judged after trimming, so a surname of only spaces counts as missing and the
    // view shows just the message.
    if (surname.empty() || locality.empty()) {
        view.ShowMessage(kMissingInputMessage);
        result.outcome = SearchOutcome::kMissingInput;
        return result;
    }

    ShowWaitPage(view);
    HtmlPage page;
    TdxDBTreePrintData& table = tables.tBaza;
    // There is only one table here, and LoadTable closes it itself when loading fails.
    LoadTable(table, programFolder, kSubscriberFile);
    AppendHead(page);

    // The scan tests use the texts as typed, untrimmed.
    const std::string foldedSurname = FoldAscii(input.surname);
    // Locate gets the trimmed values, but the scan folds the raw inputs. So a locality typed as
    // "Lodz " becomes the needle "LODZ ", which needs a space after LODZ in miasto.
    const std::string foldedLocality = FoldAscii(input.locality);
    const std::string_view street = TrimControls(input.street);
    bool located = false;
    // Without a street both tests are prefix tests. For example, NOWAK accepts NOWAKOWSKI but not
    // KOWALSKA-NOWAK.
    if (street.empty()) {
        located = table.Locate(
            "nazwisko;miasto",
            TVariant::Array({TVariant(std::string(surname)), TVariant(std::string(locality))}),
            kLocateOptions);
        if (located) {
            result.acceptedEntries = ScanSubscribers(
                tables, page, view, false, [&](std::string_view miasto, std::string_view nazwisko) {
                    return StartsWithFolded(miasto, foldedLocality) &&
                           StartsWithFolded(nazwisko, foldedSurname);
                });
        }
    } else {
        const std::string foldedStreet = FoldAscii(input.street);
        // With a street, every test is containment, so NOWAK also accepts KOWALSKA-NOWAK.
        located = table.Locate(
            "ulica;nazwisko;miasto",
            TVariant::Array({TVariant(std::string(street)), TVariant(std::string(surname)),
                             TVariant(std::string(locality))}),
            kLocateOptions);
        if (located) {
            result.acceptedEntries = ScanSubscribers(
                tables, page, view, true, [&](std::string_view miasto, std::string_view nazwisko) {
                    // ulica is read only when the cheaper fields pass.
                    return ContainsFolded(miasto, foldedLocality) &&
                           ContainsFolded(nazwisko, foldedSurname) &&
                           ContainsFolded(tables.tBazaulica->AsStringView(), foldedStreet);
                });
        }
    }
    // The table is closed before FinishSearch, as that step expects.
    table.SetActive(false);
    FinishSearch(view, page, located, result);
    return result;
}

}  // namespace spisotek::search
