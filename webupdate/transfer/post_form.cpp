#include "webupdate/transfer/post_form.h"

#include <curl/curl.h>

#include <memory>

#include "webupdate/transfer/connection.h"

namespace spisotek::webupdate::transfer {

namespace {

constexpr long kReadBlock = 4096;

// Both pointers refer to PostForm's locals, which outlive the perform call.
struct Receiver {
    const std::function<void()>* beforeBlock;
    std::string* response;
};

size_t Receive(char* data, size_t size, size_t count, void* user) {
    auto* receiver = static_cast<Receiver*>(user);
    // An empty hook is skipped. Receive always returns the full size, so every block is accepted.
    if (*receiver->beforeBlock) {
        (*receiver->beforeBlock)();
    }
    receiver->response->append(data, size * count);
    return size * count;
}

// A server name is a host with an optional port; anything that would move
// the request elsewhere or into another part of the address is refused.
bool IsPlainServerName(const std::string& server) {
    if (server.empty()) {
        return false;
    }
    for (const char c : server) {
        const auto byte = static_cast<unsigned char>(c);
        // Blank, control bytes, DEL and the characters that begin a path, query, fragment or user
        // part are refused; ':' stays allowed for a port.
        if (byte <= ' ' || byte == 0x7F || c == '/' || c == '\\' || c == '?' || c == '#' ||
            c == '@') {
            return false;
        }
    }
    return true;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

}  // namespace

PostResult PostForm(const std::string& server, const std::string& object, const std::string& agent,
                    const std::string& data, const std::function<void()>& beforeBlock) {
    PostResult result;
    if (!IsPlainServerName(server)) {
        result.outcome = PostOutcome::kCannotConnect;
        return result;
    }
    const std::string address =
        "http://" + server + (object.empty() || object[0] != '/' ? "/" : "") + object;
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        result.outcome = PostOutcome::kCannotOpenRequest;
        return result;
    }
    auto session = Connection::OpenSession();
    if (!session) {
        result.outcome = PostOutcome::kCannotConnect;
        return result;
    }
    CURL* handle = session->Handle();
    TransferSettings settings;
    settings.agent = agent;
    ApplyCommonOptions(handle, settings);
    // Set after the common options, so these values are the ones in force for this request.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    // The form goes to the server named and nowhere else.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_CURLU, url.get());
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // libcurl reads the form from `data` without its own copy, so `data` must stay unchanged until
    // perform returns. The explicit size also sends bytes that follow a zero byte.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, data.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    // libcurl would otherwise wait for a "100 Continue" on larger forms.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReadBlock);
    Receiver receiver{&beforeBlock, &result.response};
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Receive);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receiver);

    const CURLcode code = curl_easy_perform(handle);
    // libcurl uses the header list during the transfer, so it is freed only after perform returns.
    curl_slist_free_all(headers);
    switch (code) {
        case CURLE_OK:
            break;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_SEND_ERROR:
            result.outcome = PostOutcome::kCannotOpenRequest;
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            result.outcome = PostOutcome::kCannotConnect;
            break;
        // Any other failure keeps kSent and whatever answer arrived. It becomes kCannotConnect
        // only when the connect time is zero, meaning no connection was made.
        default: {
            // A read that fails after the request went out ends the answer;
            // a time-out before any connection means no server.
            double connectTime = 0;
            curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME, &connectTime);
            if (connectTime <= 0) {
                result.outcome = PostOutcome::kCannotConnect;
            }
            break;
        }
    }
    return result;
}

}  // namespace spisotek::webupdate::transfer
