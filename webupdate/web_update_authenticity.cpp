// Authentic updates: with the operator's public key configured, a control file counts only
// when its detached signature verifies over its exact bytes and it is not older than the
// last signed one this client accepted (an old, signed but vulnerable update must not come
// back). File entries pinned by sha256 are held to it before they replace anything.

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

// Kept per operator key, so installations that follow different operators never hold each
// other back.
webupdate::os::SettingsKey AcceptedDatesKey() {
    return {webupdate::os::SettingsScope::kUser, "Software\\Spisotek\\WebUpdate", "SignedUpdates"};
}

std::optional<std::string> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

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

// Pins the engine's next transfers to `pin` until destroyed, also when one throws.
class PinScope {
  public:
    PinScope(std::string& sha256, std::string& address, const std::string& pin,
             const std::string& pinnedAddress)
        : sha256_(sha256), address_(address) {
        sha256_ = pin;
        address_ = pinnedAddress;
    }
    ~PinScope() {
        sha256_.clear();
        address_.clear();
    }
    PinScope(const PinScope&) = delete;
    PinScope& operator=(const PinScope&) = delete;

  private:
    std::string& sha256_;
    std::string& address_;
};

}  // namespace

bool TWebUpdate::AuthenticateControlFile(const std::string& address) {
    controlVerified_ = false;
    if (publicKey_.empty()) {
        return true;
    }
    const std::string signatureAddress = address + kSignatureSuffix;
    std::string refusal;
    const std::optional<authenticity::PublicKey> key = authenticity::ParsePublicKey(publicKey_);
    const std::optional<std::string> control = ReadBytes(controlFileCopy_);
    if (!key) {
        refusal = "the configured public key is not valid";
    } else if (!control) {
        refusal = "the control file copy cannot be read";
    } else {
        const std::string folder = FolderOf(controlFileCopy_);
        std::optional<std::string> signatureText;
        if (DownloadFile(connection_.get(), signatureAddress, folder, false)) {
            const std::string copy = folder + FileNameFromURL(signatureAddress);
            signatureText = ReadBytes(copy);
            fileSystem_->Remove(copy);
        }
        if (!signatureText) {
            refusal = "no signature at " + signatureAddress;
        } else if (!authenticity::VerifySignatureText(*control, *signatureText, *key)) {
            refusal = "the signature at " + signatureAddress + " does not match the control file";
        }
    }
    if (refusal.empty()) {
        const auto verifiedIndex = LoadControlFile();
        const webupdate::format::ProfileFile& verified = *verifiedIndex;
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
    // Nothing later may read what failed the check.
    fileSystem_->Remove(controlFileCopy_);
    controlFileCopy_.clear();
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

bool TWebUpdate::DownloadEntryFile(const TFileDescription& entry, const std::string& address,
                                   const std::string& targetDir) {
    if (!publicKey_.empty() && entry.Sha256().empty()) {
        WriteLogLine(kRefused + address + " has no sha256");
        NoteFailure({webupdate::FailureCause::kUnsigned});
        return false;
    }
    const PinScope pinned(pinnedSha256_, pinnedAddress_, entry.Sha256(), address);
    return DownloadFile(connection_.get(), address, targetDir, entry.Compressed());
}

std::optional<std::vector<std::string>> TWebUpdate::DownloadSectionText(
    const std::string& address, const std::string& section) {
    const std::string pin = LoadControlFile()->ReadString(section, "sha256");
    if (!publicKey_.empty() && pin.empty()) {
        WriteLogLine(kRefused + address + " has no sha256");
        return std::nullopt;
    }
    const PinScope pinned(pinnedSha256_, pinnedAddress_, pin, address);
    return DownloadText(address);
}

std::function<bool(const std::string& tempPath)> TWebUpdate::DownloadCheck() {
    if (pinnedSha256_.empty()) {
        return {};
    }
    return [this, expected = pinnedSha256_, address = pinnedAddress_](const std::string& temp) {
        if (authenticity::FileMatchesSha256(temp, expected)) {
            return true;
        }
        WriteLogLine(kRefused + address + " does not match its sha256");
        NoteFailure({webupdate::FailureCause::kChangedFile});
        return false;
    };
}

}  // namespace spisotek
