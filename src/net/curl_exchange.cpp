#include "net/curl_exchange.h"

#include <algorithm>
#include <string>
#include <utility>

#include <curl/curl.h>

#include "platform/environment.h"
#include "platform/network.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr long max_redirects = 10;

ClientError::Kind kind_of(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return ClientError::Kind::Timeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION: return ClientError::Kind::Connect;
    default: return ClientError::Kind::Other;
    }
}

struct Url {
    std::string whole;
    std::string scheme;
    std::string host;
};

Result<> check_url(CURLUcode code) {
    if (code != CURLUE_OK) return fail("invalid URL: {}", curl_url_strerror(code));
    return {};
}

Result<std::string> part_of(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    TRY(check_url(curl_url_get(url, part, &text, 0)));
    const std::unique_ptr<char, decltype(&curl_free)> owner(text, curl_free);
    return text;
}

/// Left to itself, libcurl would guess a missing scheme.
Result<Url> normalize_url(const std::string& text) {
    if (contains(text, '\0')) return fail("invalid URL: it holds a null character");
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    TRY(check_url(curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_ALLOW_SPACE | CURLU_URLENCODE)));
    return Url{.whole = TRY(part_of(url.get(), CURLUPART_URL)),
               .scheme = part_of(url.get(), CURLUPART_SCHEME).value_or(""),
               .host = part_of(url.get(), CURLUPART_HOST).value_or("")};
}

/// Nothing leaves the choice to libcurl, which knows only the variables.
std::optional<std::string> proxy_from_settings(const Url& url) {
    if (get_env(url.scheme + "_proxy") || get_env("all_proxy")) return std::nullopt;
    return system_proxy(url.scheme, url.host);
}

/// To libcurl, "Name:" means "leave this field out" and "Name;" an empty value.
std::string header_line(const Header& header) {
    if (trim(header.value, " \t").empty()) return header.name + ";";
    return header.name + ": " + header.value;
}

}  // namespace

CurlExchange::CurlExchange(ClientRequest request, std::shared_ptr<Inbox> inbox)
    : request_(std::move(request)),
      inbox_(std::move(inbox)),
      header_list_(nullptr, [](void* list) { curl_slist_free_all(static_cast<curl_slist*>(list)); }),
      easy_(curl_easy_init(), curl_easy_cleanup) {}

ClientResult<std::unique_ptr<CurlExchange>> CurlExchange::prepare(ClientRequest request,
                                                                  std::shared_ptr<Inbox> inbox) {
    std::unique_ptr<CurlExchange> exchange(new CurlExchange(std::move(request), std::move(inbox)));
    const auto formed = exchange->set_url().and_then([&] { return exchange->set_headers(); });
    if (!formed) return fail(ClientError{.message = formed.error()});
    exchange->set_method_and_body();
    exchange->set_policies();
    exchange->set_trust();
    exchange->set_callbacks();
    return exchange;
}

void CurlExchange::complete(int code) {
    const auto result = static_cast<CURLcode>(code);
    if (result == CURLE_OK) return inbox_->deliver_end({});
    const char* text = error_text_[0] != '\0' ? error_text_.data() : curl_easy_strerror(result);
    inbox_->deliver_end(fail(ClientError{kind_of(result), decode_lossy(text)}));
}

Result<> CurlExchange::set_url() {
    const auto url = TRY(normalize_url(request_.url));
    const auto code = curl_easy_setopt(handle(), CURLOPT_URL, url.whole.c_str());
    if (code != CURLE_OK) return fail(curl_easy_strerror(code));
    if (const auto proxy = request_.use_proxy ? proxy_from_settings(url) : "") {
        curl_easy_setopt(handle(), CURLOPT_PROXY, proxy->c_str());
    }
    return {};
}

Result<> CurlExchange::set_headers() {
    const auto append = [this](const std::string& line) {
        header_list_.reset(curl_slist_append(static_cast<curl_slist*>(header_list_.release()), line.c_str()));
    };
    for (const Header& header : request_.headers) {
        // The value stays out of the message: it may be a key.
        if (!is_well_formed(header)) return fail("invalid header '{}'", header.name);
        append(header_line(header));
    }
    // libcurl would call any body a form, and wait for leave to send a large one.
    if (!request_.headers.contains("Content-Type")) append("Content-Type:");
    append("Expect:");
    curl_easy_setopt(handle(), CURLOPT_HTTPHEADER, header_list_.get());
    return {};
}

void CurlExchange::set_method_and_body() {
    const Method method = request_.method;
    if (method == Method::Post || method == Method::Put || method == Method::Patch ||
        !request_.body.empty()) {
        curl_easy_setopt(handle(), CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request_.body.size()));
        curl_easy_setopt(handle(), CURLOPT_POSTFIELDS, request_.body.data());
    }
    if (method == Method::Head) {
        curl_easy_setopt(handle(), CURLOPT_NOBODY, 1L);
    } else if (method != Method::Post) {
        curl_easy_setopt(handle(), CURLOPT_CUSTOMREQUEST, std::string(method_name(method)).c_str());
    }
}

void CurlExchange::set_policies() {
    curl_easy_setopt(handle(), CURLOPT_PROTOCOLS_STR, "http,https");
    // A paused HTTP/2 stream goes on filling memory, since it shares its connection.
    curl_easy_setopt(handle(), CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
    curl_easy_setopt(handle(), CURLOPT_FOLLOWLOCATION, long{request_.follow_redirects});
    curl_easy_setopt(handle(), CURLOPT_MAXREDIRS, max_redirects);
    curl_easy_setopt(handle(), CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle(), CURLOPT_NOSIGNAL, 1L);
    // Else abandoning a request waits for its name lookup, and holds up all the others.
    curl_easy_setopt(handle(), CURLOPT_QUICK_EXIT, 1L);
    if (request_.timeout) {
        // Zero would mean no limit.
        curl_easy_setopt(handle(), CURLOPT_TIMEOUT_MS,
                         std::max(1L, static_cast<long>(request_.timeout->count())));
    }
}

/// libcurl keeps a parsed bundle of certificates only when that is its one source of trust. Else it parses
/// the bundle again for each connection, while every other transfer waits.
void CurlExchange::set_trust() {
    const char* bundle = nullptr;
    curl_easy_getinfo(handle(), CURLINFO_CAINFO, &bundle);
    if (bundle) {
        curl_easy_setopt(handle(), CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    } else {
        curl_easy_setopt(handle(), CURLOPT_SSL_OPTIONS, long{CURLSSLOPT_NATIVE_CA});
    }
}

void CurlExchange::set_callbacks() {
    const curl_write_callback on_head = [](char* data, std::size_t, std::size_t size, void* self) {
        static_cast<CurlExchange*>(self)->receive_head_line({data, size});
        return size;
    };
    const curl_write_callback on_body = [](char* data, std::size_t, std::size_t size, void* inbox) {
        return static_cast<Inbox*>(inbox)->deliver_body({data, size}) ? size : CURL_WRITEFUNC_PAUSE;
    };
    const curl_xferinfo_callback on_progress = [](void* self, curl_off_t, curl_off_t received, curl_off_t,
                                                  curl_off_t sent) {
        static_cast<CurlExchange*>(self)->note_progress(received + sent);
        return 0;
    };
    static_assert(sizeof error_text_ >= CURL_ERROR_SIZE);
    curl_easy_setopt(handle(), CURLOPT_ERRORBUFFER, error_text_.data());
    curl_easy_setopt(handle(), CURLOPT_PRIVATE, inbox_.get());
    curl_easy_setopt(handle(), CURLOPT_HEADERFUNCTION, on_head);
    curl_easy_setopt(handle(), CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle(), CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle(), CURLOPT_WRITEDATA, inbox_.get());
    curl_easy_setopt(handle(), CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(handle(), CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle(), CURLOPT_NOPROGRESS, long{!request_.stall_timeout});
}

void CurlExchange::receive_head_line(std::string_view line) {
    if (head_delivered_) return;  // A trailer.
    inbox_->note_activity();
    if (const auto colon = line.find(':'); colon != std::string_view::npos && !line.starts_with("HTTP/")) {
        head_.headers.add(std::string(line.substr(0, colon)),
                          std::string(trim(line.substr(colon + 1), " \t\r\n")));
    } else if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(handle(), CURLINFO_RESPONSE_CODE, &status);
        ResponseHead head = std::exchange(head_, {});
        head.status = static_cast<int>(status);
        head_delivered_ = is_final(head);
        if (head_delivered_) inbox_->deliver_head(std::move(head));
    }
}

bool CurlExchange::is_final(const ResponseHead& head) const {
    const bool interim = head.status / 100 == 1 && head.status != 101;
    const bool redirect = head.status / 100 == 3 && !head.headers.find("Location").value_or("").empty();
    return !interim && !(redirect && request_.follow_redirects);
}

void CurlExchange::note_progress(std::int64_t bytes_moved) {
    if (std::exchange(bytes_moved_, bytes_moved) != bytes_moved) inbox_->note_activity();
}

}  // namespace orva
