#pragma once

// A registry key's access, set from SDDL text: for the tests that make the store refuse writes.

#include <windows.h>

#include <sddl.h>

// Everyone may read the key and do all else with it, but set no value in it (0x2 is
// KEY_SET_VALUE), as a policy may leave a key.
inline const wchar_t *const refusingWrites = L"D:(D;;0x2;;;WD)(A;;KA;;;WD)";
inline const wchar_t *const allowingAll = L"D:(A;;KA;;;WD)";

// HKEY_CURRENT_USER\path, made if missing, given that access; false when the system refused.
inline bool setKeySecurity(const wchar_t *path, const wchar_t *sddl) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, WRITE_DAC, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool set = ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                          &descriptor, nullptr) &&
                     RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
    LocalFree(descriptor);
    RegCloseKey(key);
    return set;
}
