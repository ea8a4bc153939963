// The control-file reader and the version parser over arbitrary bytes: every
// value read back must respect the reader's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "webupdate/format/civil_time.h"
#include "webupdate/format/profile_file.h"
#include "webupdate/format/version_text.h"

// Each input is read as one profile text. Any broken rule ends the run through abort.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace spisotek::webupdate::format;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ProfileFile profile = ProfileFile::FromText(text);

    // Section and key pairs to read back from the profile. Each value is tried as a string, as a
    // version and as a whole number.
    static const char* const kKeys[][2] = {
        {"update", "newversion"}, {"update", "date"},
        {"update", "descr"},      {"files", "count"},
        {"file1", "url"},         {"file1", "newversion"},
        {"file1", "newchecksum"}, {"application", "appcomps"},
    };
    for (const auto& key : kKeys) {
        const std::string value = profile.ReadString(key[0], key[1]);
        if (value.size() > kMaxProfileValue) {
            std::abort();
        }
        const VersionPair version = ParseVersion(value);
        // A valid version, written as text and parsed again, must give the same high half.
        if (IsValidVersion(version) && ParseVersion(VersionToText(version)).high != version.high) {
            std::abort();
        }
        const std::int32_t number = profile.ReadInteger(key[0], key[1], 7);
        // When the string does not parse as a whole number, ReadInteger must fall back to the
        // default of 7.
        if (!ParseProfileInteger(value) && number != 7) {
            std::abort();
        }
    }
    // Dates and times under the default formats and a reordered one.
    const CivilTime today = MakeCivilTime(CivilFields{2026, 12, 11, 0, 0, 0});
    for (const char* key : {"date", "time"}) {
        const std::string value = profile.ReadString("update", key);
        // Each format gives the order of day, month and year and the separator between them. A
        // date read under either format must be a real calendar day.
        for (const auto& [format, separator] :
             {std::pair{"dd/mm/yyyy", '/'}, std::pair{"yyyy-mm-dd", '-'}}) {
            if (const auto date = ParseDateText(value, format, separator, today)) {
                const CivilFields fields = SplitCivilTime(*date);
                if (!IsValidDate(fields.year, fields.month, fields.day)) {
                    std::abort();
                }
            }
        }
        if (const auto seconds = ParseTimeText(value, "hh:nn", ':')) {
            // A time read as hours and minutes must lie between 0 and 86399 seconds, since 24 ×
            // 3600 = 86400 is excluded.
            if (*seconds < 0 || *seconds >= 86400) {
                std::abort();
            }
        }
    }
    // The raw bytes as one version text too.
    ParseVersion(text.substr(0, 256));
    return 0;
}
