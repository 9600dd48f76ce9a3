#include "platform/windows/permissions.h"

#include <array>
#include <vector>

#include <aclapi.h>
#include <sddl.h>

namespace orva::windows {
namespace {

/// The security identifier of the user that runs this process.
IoResult<std::vector<std::byte>> user_identifier() {
    HANDLE opened = nullptr;
    TRY(check(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)));
    const auto token = TRY(own(opened));

    struct {
        TOKEN_USER head;
        std::array<std::byte, SECURITY_MAX_SID_SIZE> room_for_identifier;
    } user{};
    DWORD size = 0;
    TRY(check(::GetTokenInformation(raw(token), TokenUser, &user, sizeof user, &size)));
    // The record points into itself, so only the identifier is copied out.
    const auto* identifier = static_cast<const std::byte*>(user.head.User.Sid);
    return std::vector<std::byte>(identifier, identifier + ::GetLengthSid(user.head.User.Sid));
}

/// The security identifier of the user, as text.
IoResult<std::wstring> current_user() {
    auto identifier = TRY(user_identifier());
    wchar_t* text = nullptr;
    TRY(check(::ConvertSidToStringSidW(identifier.data(), &text)));
    return std::wstring(LocalMemory<wchar_t>(text).get());
}

}  // namespace

IoResult<Permissions> Permissions::of(Access access) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (access == Access::Private) {
        // Nothing is inherited from above (P); the user has full access (FA), and hands it down (OICI).
        const auto rules = L"D:P(A;OICI;FA;;;" + TRY(current_user()) + L")";
        TRY(check(::ConvertStringSecurityDescriptorToSecurityDescriptorW(rules.c_str(), SDDL_REVISION_1,
                                                                         &descriptor, nullptr)));
    }
    return Permissions(descriptor);
}

std::optional<Permissions> Permissions::of_file(const Path& path) {
    // The entry itself: a link lends nothing of what it leads to. What kind it is takes the right to read its
    // attributes, which a handle for its access list alone lacks.
    const auto file =
        open_path(path, READ_CONTROL | FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    const auto info = file.and_then(handle_info);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!info || info->kind != FileKind::File ||
        ::GetSecurityInfo(raw(*file), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                          nullptr, &descriptor) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return Permissions(descriptor);
}

bool owned_by_this_user(const NativeHandle& file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(raw(file), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                          nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const LocalMemory<void> held(descriptor);
    auto user = user_identifier();
    if (user && ::EqualSid(owner, user->data())) return true;
    BOOL member = FALSE;
    return ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) &&
           ::CheckTokenMembership(nullptr, owner, &member) && member;
}

}  // namespace orva::windows
