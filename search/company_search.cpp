/*
 * Runs the company search. It loads the company entry table and the company name table, then turns
 * the typed company name into a key through the name table. It locates a starting entry by key, by
 * key and locality, or by locality alone. From there it scans to the end, appending a block for
 * each entry whose field contains the folded key or locality. The view hears of each accepted
 * entry before its block is added, and both tables are closed before FinishSearch loads the page.
 */
#include <string>

#include "memtable/variant.h"
#include "search/directory_search.h"
#include "search/search_steps.h"
#include "search/text_match.h"

namespace spisotek::search {

namespace {

// Every Locate here ignores case and accepts a field that merely begins with the searched value.
const TLocateOptions kLocateOptions{loCaseInsensitive, loPartialKey};

// Walks tBaza_firm from its current row to Eof and returns the count of accepted rows. The address
// is joined from the street, house number and flat number fields.
template <typename Accept>
std::size_t ScanCompanyEntries(DirectoryTables& tables, HtmlPage& page, SearchView& view,
                               Accept accept) {
    TdxDBTreePrintData& table = tables.tBaza_firm;
    std::size_t accepted = 0;
    while (!table.Eof()) {
        if (accept()) {
            const std::string_view nazwisko = tables.tBaza_firmnazwisko->AsStringView();
            const std::string_view imie = tables.tBaza_firmimie->AsStringView();
            const std::string address = CompanyAddressText(
                tables.tBaza_firmulica->AsStringView(), tables.tBaza_firmnr_domu->AsStringView(),
                tables.tBaza_firmnr_lokalu->AsStringView());
            const std::string_view numerTel = tables.tBaza_firmnumer_tel->AsStringView();
            const std::string_view miasto = tables.tBaza_firmmiasto->AsStringView();
            view.EntryAccepted(AcceptedEntry{nazwisko, imie, address, numerTel, miasto});
            // Company blocks always pass false as the last argument, unlike the subscriber search
            // with a street.
            AppendEntryBlock(page, nazwisko, imie, address, numerTel, miasto, false);
            ++accepted;
        }
        table.Next();
    }
    return accepted;
}

}  // namespace

std::string ResolveCompanyKey(DirectoryTables& tables, std::string_view companyName) {
    const std::string name(TrimControls(companyName));
    // Locate moves tFirmy's cursor as a side effect, so the key is read from the matched row.
    if (tables.tFirmy.Locate("firma", TVariant(name), kLocateOptions)) {
        return tables.tFirmynazwa->AsString();
    }
    return name;
}

SearchResult RunCompanySearch(DirectoryTables& tables, std::string_view programFolder,
                              const CompanyInput& input, SearchView& view) {
    SearchResult result;
    ShowWaitPage(view);
    HtmlPage page;
    try {
        // If the second load throws, the first table, which is already open, is closed here.
        // LoadTable has already closed the failing table itself.
        LoadTable(tables.tBaza_firm, programFolder, kCompanyEntryFile);
        LoadTable(tables.tFirmy, programFolder, kCompanyNameFile);
    } catch (...) {
        tables.tBaza_firm.SetActive(false);
        throw;
    }
    AppendHead(page);

    TdxDBTreePrintData& entries = tables.tBaza_firm;
    const std::string_view trimmedCompany = TrimControls(input.company);
    bool located = false;
    // An empty locality selects this branch whatever the company field holds.
    if (input.locality.empty()) {
        // Branch A: by company.
        const std::string key = ResolveCompanyKey(tables, input.company);
        located = entries.Locate("clientid", TVariant(key), kLocateOptions);
        if (located) {
            // The key is folded once so each row only folds its own bytes. The scan accepts any
            // clientid that contains the key anywhere, and it keeps going past rows that do not
            // match.
            const std::string foldedKey = FoldAscii(key);
            result.acceptedEntries = ScanCompanyEntries(tables, page, view, [&] {
                return ContainsFolded(tables.tBaza_firmclientid->AsStringView(), foldedKey);
            });
        }
    } else if (!trimmedCompany.empty()) {
        // Branch B: the locality only picks the starting entry.
        const std::string key = ResolveCompanyKey(tables, input.company);
        // The locality only chooses where the scan starts. The accept test checks clientid alone,
        // so later entries from other localities are shown too.
        located = entries.Locate(
            "clientid;miasto",
            TVariant::Array({TVariant(key), TVariant(std::string(TrimControls(input.locality)))}),
            kLocateOptions);
        if (located) {
            const std::string foldedKey = FoldAscii(key);
            result.acceptedEntries = ScanCompanyEntries(tables, page, view, [&] {
                return ContainsFolded(tables.tBaza_firmclientid->AsStringView(), foldedKey);
            });
        }
    } else {
        // Branch C: every entry of a locality.
        const std::string locality(TrimControls(input.locality));
        // Reached with a locality and a blank company, this branch both locates and accepts by
        // miasto alone.
        located = entries.Locate("miasto", TVariant(locality), kLocateOptions);
        if (located) {
            const std::string foldedLocality = FoldAscii(locality);
            result.acceptedEntries = ScanCompanyEntries(tables, page, view, [&] {
                return ContainsFolded(tables.tBaza_firmmiasto->AsStringView(), foldedLocality);
            });
        }
    }
    // Both tables are closed first, because FinishSearch expects closed tables.
    entries.SetActive(false);
    tables.tFirmy.SetActive(false);
    FinishSearch(view, page, located, result);
    return result;
}

}  // namespace spisotek::search
