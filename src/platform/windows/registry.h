#pragma once

// Reading the registry. Each call answers nothing when the value is missing or of another type.

#include <optional>
#include <string>

#include "platform/windows/system_call.h"

namespace orva::windows {

/// Variables in the text are expanded. An empty `name` means the key's default value.
std::optional<std::wstring> registry_text(HKEY root, const std::wstring& key, const wchar_t* name = L"");

std::optional<DWORD> registry_number(HKEY root, const std::wstring& key, const wchar_t* name);

}  // namespace orva::windows
