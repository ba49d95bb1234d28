#include "system/environment.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "system/windows/handles.h"

namespace tavrok {

SystemKind this_system() noexcept {
    return SystemKind::windows;
}

int set_environment_variable(const char* name, const char* value) noexcept {
    try {
        const std::wstring wide_name = wide_from_utf8(name);
        const std::wstring wide_value = wide_from_utf8(value);
        // The process's own block, which a child the run makes inherits and a library that asks
        // Windows (GetEnvironmentVariableW) reads, and the C runtime's copy of it, which getenv
        // reads and which SetEnvironmentVariableW does not change.
        if (!::SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str()))
            return errno_from_last_error();
        return ::_wputenv_s(wide_name.c_str(), wide_value.c_str());
    } catch (...) {
        return ENOMEM;
    }
}

namespace {

// A security descriptor whose list lets the process's user alone in (and whatever it makes
// inside, which inherits the list), none of the parent folder's entries inherited.
struct PrivateAccess {
    std::unique_ptr<unsigned char[]> user;  // the user's TOKEN_USER
    std::unique_ptr<unsigned char[]> acl;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{};
};

int make_private_access(PrivateAccess& access) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return errno_from_last_error();
    DWORD size = 0;
    (void)::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    access.user = std::make_unique<unsigned char[]>(size);
    const bool got = ::GetTokenInformation(token, TokenUser, access.user.get(), size, &size);
    const int token_error = got ? 0 : errno_from_last_error();
    ::CloseHandle(token);
    if (!got) return token_error;
    PSID sid = reinterpret_cast<TOKEN_USER*>(access.user.get())->User.Sid;
    const DWORD acl_size = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) +
                                              ::GetLengthSid(sid) - sizeof(DWORD));
    access.acl = std::make_unique<unsigned char[]>(acl_size);
    ACL* acl = reinterpret_cast<ACL*>(access.acl.get());
    if (!::InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                 FILE_ALL_ACCESS, sid) ||
        !::InitializeSecurityDescriptor(&access.descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&access.descriptor, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&access.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return errno_from_last_error();
    access.attributes.nLength = sizeof access.attributes;
    access.attributes.lpSecurityDescriptor = &access.descriptor;
    access.attributes.bInheritHandle = FALSE;
    return 0;
}

// Six characters of a name from `seed`: letters and digits, which every file system takes.
void put_name(std::string& pattern, std::uint64_t seed) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (std::size_t i = pattern.size() - 6; i < pattern.size(); ++i) {
        pattern[i] = letters[seed % 36];
        seed /= 36;
    }
}

}  // namespace

int make_private_folder(std::string& pattern) noexcept {
    constexpr std::string_view tail = "XXXXXX";
    if (pattern.size() < tail.size() ||
        std::string_view(pattern).substr(pattern.size() - 6) != tail)
        return EINVAL;
    try {
        PrivateAccess access;
        if (const int error = make_private_access(access)) return error;
        LARGE_INTEGER now{};
        (void)::QueryPerformanceCounter(&now);
        std::uint64_t seed = static_cast<std::uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15u ^
                             ::GetCurrentProcessId();
        // A name taken (another run's, or anyone's) is tried again with the next; only so many.
        for (int attempt = 0; attempt < 100; ++attempt) {
            put_name(pattern, seed);
            if (::CreateDirectoryW(wide_from_utf8(pattern).c_str(), &access.attributes)) return 0;
            if (::GetLastError() != ERROR_ALREADY_EXISTS) return errno_from_last_error();
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            seed ^= seed >> 29;
        }
        return EEXIST;
    } catch (...) {
        return ENOMEM;
    }
}

}  // namespace tavrok
