#pragma once

// Private to the HTTP client.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "net/http_client.h"
#include "net/inbox.h"

namespace orva {

/// One request as libcurl carries it out, delivering the response to an inbox. Belongs to the transfer
/// thread.
class CurlExchange {
public:
    /// Fails when the request cannot be formed.
    static ClientResult<std::unique_ptr<CurlExchange>> prepare(ClientRequest request,
                                                               std::shared_ptr<Inbox> inbox);

    /// libcurl's easy handle.
    void* handle() const { return easy_.get(); }

    /// Reports libcurl's result code to the inbox.
    void complete(int code);

private:
    using Owned = std::unique_ptr<void, void (*)(void*)>;

    CurlExchange(ClientRequest request, std::shared_ptr<Inbox> inbox);

    Result<> set_url();
    Result<> set_headers();
    void set_method_and_body();
    void set_policies();
    void set_trust();
    void set_callbacks();

    void receive_head_line(std::string_view line);
    bool is_final(const ResponseHead& head) const;
    void note_progress(std::int64_t bytes_moved);

    ClientRequest request_;
    std::shared_ptr<Inbox> inbox_;
    ResponseHead head_;
    bool head_delivered_ = false;
    std::int64_t bytes_moved_ = 0;
    std::array<char, 256> error_text_{};
    Owned header_list_;
    // Last, for it points into the members above.
    Owned easy_;
};

}  // namespace orva
