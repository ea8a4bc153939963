// Authentic updates: with the operator's public key configured, a control file counts only
// when its detached signature verifies over its exact bytes and it is not older than the
// last signed one this client accepted (an old, signed but vulnerable update must not come
// back). The files and texts it pins by sha256 are held to their pins by the downloader.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "webupdate/authenticity/authenticity.h"
#include "webupdate/format/profile_file.h"
#include "webupdate/os/file_system.h"
#include "webupdate/os/settings_store.h"
#include "webupdate/web_update.h"

namespace spisotek {

namespace {

namespace authenticity = webupdate::authenticity;

constexpr char kSignatureSuffix[] = ".sig";
constexpr char kRefused[] = "Update refused: ";

std::optional<std::int64_t> ParseSeconds(const std::string& text) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used == text.size()) {
            return value;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

// Kept per operator key, so installations that follow different operators never hold each
// other back.
webupdate::os::SettingsKey TWebUpdate::AcceptedDatesKey() {
    return {webupdate::os::SettingsScope::kUser, "Software\\Spisotek\\WebUpdate", "SignedUpdates"};
}

bool TWebUpdate::AuthenticateControlFile(const std::string& address,
                                         const webupdate::ControlFile& control) {
    controlVerified_ = false;
    if (publicKey_.empty()) {
        return true;
    }
    const std::string signatureAddress = address + kSignatureSuffix;
    std::string refusal;
    const std::optional<authenticity::PublicKey> key = authenticity::ParsePublicKey(publicKey_);
    if (!key) {
        refusal = "the configured public key is not valid";
    } else {
        // Kept in memory like the control file: nothing another process could swap.
        const std::optional<std::string> signatureText =
            Transfers().FetchBytes(signatureAddress, kSignatureMaxBytes);
        if (!signatureText) {
            refusal = "no signature at " + signatureAddress;
        } else if (!authenticity::VerifySignatureText(control.Bytes(), *signatureText, *key)) {
            refusal = "the signature at " + signatureAddress + " does not match the control file";
        }
    }
    if (refusal.empty()) {
        const webupdate::format::ProfileFile& verified = control.Profile();
        const webupdate::format::CivilTime date = ParseDateTime(
            verified.ReadString("update", "date"), verified.ReadString("update", "time"));
        const std::string name = "LastDate." + authenticity::HexText(*key);
        const std::optional<std::string> last = settingsStore_->Read(AcceptedDatesKey(), name);
        const std::optional<std::int64_t> lastSeconds =
            last ? ParseSeconds(*last) : std::optional<std::int64_t>();
        if (lastSeconds && date.seconds < *lastSeconds) {
            refusal = "the control file is older than the last accepted update";
        } else if (!lastSeconds || date.seconds > *lastSeconds) {
            settingsStore_->Write(AcceptedDatesKey(), name, std::to_string(date.seconds));
        }
    }
    if (refusal.empty()) {
        controlVerified_ = true;
        return true;
    }
    WriteLogLine(kRefused + refusal);
    // The refusal, not a missing signature file or anything else on the way, ends the read.
    failure_ = {webupdate::FailureCause::kUnsigned};
    return false;
}

bool TWebUpdate::MayDo(webupdate::authenticity::ServerAction action, const std::string& detail) {
    using webupdate::authenticity::ActionPolicy;
    if (ActionPolicy(controlVerified_).Allows(action)) {
        return true;
    }
    WriteLogLine(ActionPolicy::RefusalLogLine(action, detail));
    refusedActions_.push_back(ActionPolicy::RefusalMessage(action, detail));
    return false;
}

}  // namespace spisotek
