#include "platform/windows/permissions.h"

#include <array>

#include <aclapi.h>
#include <sddl.h>

namespace orva::windows {
namespace {

/// The user of the process's token, with room for the security identifier that it points to.
struct TokenUserRecord {
    TOKEN_USER head;
    std::array<std::byte, SECURITY_MAX_SID_SIZE> room_for_identifier;
};

IoResult<TokenUserRecord> token_user() {
    HANDLE opened = nullptr;
    TRY(check(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)));
    const auto token = TRY(own(opened));
    TokenUserRecord user{};
    DWORD size = 0;
    TRY(check(::GetTokenInformation(raw(token), TokenUser, &user, sizeof user, &size)));
    return user;
}

/// The security identifier of the user, as text.
IoResult<std::wstring> current_user() {
    const auto user = TRY(token_user());
    wchar_t* text = nullptr;
    TRY(check(::ConvertSidToStringSidW(user.head.User.Sid, &text)));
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
    const auto file = open_path(path, READ_CONTROL, OPEN_EXISTING);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!file || ::GetSecurityInfo(raw(*file), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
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
    const auto user = token_user();
    if (user && ::EqualSid(owner, user->head.User.Sid)) return true;
    BOOL member = FALSE;
    return ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) &&
           ::CheckTokenMembership(nullptr, owner, &member) && member;
}

}  // namespace orva::windows
