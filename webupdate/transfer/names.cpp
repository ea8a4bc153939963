/*
 * Text helpers for transfers, plus the default bodies of two TransferHost methods and the login
 * prompt. NoteFailure ignores its argument, and FileNameFromURL falls back to
 * DefaultFileNameFromURL. AskForLogin asks the host for a user and password and, on refusal,
 * reports a cancelled authentication. The rest are pure functions on bytes: name and host
 * extraction, Base64, percent-encoding with two keep rules, proxy credentials in an http address,
 * extensions and line splitting.
 */
#include "webupdate/transfer/names.h"

#include <cctype>

#include "platform/ascii.h"
#include "webupdate/status_codes.h"
#include "webupdate/transfer/transfer_host.h"

namespace spisotek::webupdate::transfer {

void TransferHost::NoteFailure(const UpdateFailure& /*failure*/) {}

std::string TransferHost::FileNameFromURL(const std::string& url) {
    return DefaultFileNameFromURL(url);
}

std::string UnableToDeleteLine(const std::string& path) {
    return "Unable to delete file " + path;
}

std::string UnableToRenameLine(const std::string& from, const std::string& to) {
    return "Unable to rename file " + from + " to " + to;
}

bool AskForLogin(TransferHost& host, const std::string& address, Credentials& credentials) {
    std::string user;
    std::string password;
    // The dialog title names only the host of the address, and `credentials` is filled only when
    // the dialog returns true, so a cancel leaves the earlier values in place.
    if (!host.ShowLoginDialog("Connect to " + HostOfAddress(address), user, password)) {
        host.ReportStatus(status::kAuthenticationCancelled, "Authentication cancelled",
                          stage::kNone, err::kNone);
        return false;
    }
    credentials.userId = user;
    credentials.password = password;
    return true;
}

std::string DefaultFileNameFromURL(std::string_view url) {
    std::string_view name = url;
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    if (auto backslash = name.rfind('\\'); backslash != std::string_view::npos) {
        name.remove_prefix(backslash + 1);
    }
    return std::string(name);
}

std::string HostOfAddress(std::string_view address) {
    if (auto scheme = address.find("://"); scheme != std::string_view::npos) {
        address.remove_prefix(scheme + 3);
    }
    auto end = address.find_first_of("/\\");
    return std::string(address.substr(0, end));
}

std::string Base64Encode(std::string_view data) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every 3 input bytes, or fewer at the end, become 4 characters, so 5 bytes reserve (5+2)/3*4
    // = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    // Each full triple is packed big-endian into 24 bits and written as four 6-bit indices.
    for (; i + 3 <= data.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                     (static_cast<unsigned char>(data[i + 1]) << 8) |
                     static_cast<unsigned char>(data[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // With one leftover byte, two characters and "==" are written; with two, three characters and
    // "=". "M" (0x4D) gives indices 19 and 16, so "TQ==".
    if (size_t rest = data.size() - i; rest > 0) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (rest == 2) {
            v |= static_cast<unsigned char>(data[i + 1]) << 8;
        }
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

namespace {

// Copies each byte that `keep` accepts and writes every other byte as '%' with two upper-case hex
// digits, so a space becomes "%20".
template <typename Keep>
std::string EncodeAllBut(std::string_view text, Keep keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string PercentEncode(std::string_view text) {
    // Keeps only letters, digits and "-._~", so ':', '@' and '/' in a user or password are escaped
    // and cannot split the address.
    return EncodeAllBut(text, [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
    });
}

std::string PercentEncodeForRequestLine(std::string_view address) {
    // Printable ASCII, '%', '/' and '?' included, passes unchanged; only 0x00 to 0x20 and 0x7F to
    // 0xFF are escaped.
    return EncodeAllBut(address, [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

std::string RewriteWithProxyCredentials(const std::string& address, const std::string& user,
                                        const std::string& password) {
    static constexpr std::string_view kScheme = "http://";
    if (user.empty() || !platform::StartsWithIgnoringAsciiCase(address, kScheme)) {
        return address;
    }
    return "http://" + PercentEncode(user) + ":" + PercentEncode(password) + "@" +
           address.substr(kScheme.size());
}

std::string UpperExtension(std::string_view path) {
    auto sep = path.find_last_of("/\\");
    auto dot = path.rfind('.');
    // A dot before the last separator belongs to a directory, so "dir.d/file" has no extension.
    // The result keeps the dot: "a/b.txt" gives ".TXT".
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) {
        return {};
    }
    return platform::ToUpperAscii(path.substr(dot));
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF counts as one line end because the LF is skipped; a lone CR or LF each ends a
        // line, so "a\r\n\nb" gives "a", "" and "b".
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // Text after the last line end becomes a final line, and empty text gives no lines.
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

}  // namespace spisotek::webupdate::transfer
