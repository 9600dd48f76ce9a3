#include "platform/windows/registry.h"

namespace orva::windows {

std::optional<std::wstring> registry_text(HKEY root, const std::wstring& key, const wchar_t* name) {
    for (std::wstring text(MAX_PATH, L'\0');; text.resize(2 * text.size())) {
        auto bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        const LSTATUS outcome =
            ::RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes);
        if (outcome == ERROR_SUCCESS) return text.substr(0, text.find(L'\0'));
        if (outcome != ERROR_MORE_DATA) return std::nullopt;
    }
}

std::optional<DWORD> registry_number(HKEY root, const std::wstring& key, const wchar_t* name) {
    DWORD number = 0;
    DWORD bytes = sizeof number;
    const LSTATUS outcome =
        ::RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &number, &bytes);
    return outcome == ERROR_SUCCESS ? std::optional(number) : std::nullopt;
}

}  // namespace orva::windows
